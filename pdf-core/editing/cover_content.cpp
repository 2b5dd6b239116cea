/*
 * Reads the pages of a saved PDF through qpdf and puts rewritten page content and cover images
 * back into it. One half keeps a parsed document open and hands out, page by page, the decoded
 * content with what its resources name. The other parses the saved bytes again, applies a list of
 * rewrites in memory and writes the result only once the last has succeeded. A rewrite is accepted
 * only if the page's leading streams, joined the same way as for reading, still equal the text it
 * was made from. Failures inside are exceptions, which the public functions turn into null, none
 * or an error.
 */
#include "pdf-core/editing/cover_content.h"
#include "pdf-core/editing/xobject_kinds.h"

#include "pdf-core/editing/opacity_states.h"
#include "pdf-core/save/qpdf_bytes.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <sstream>

namespace quorvan::core {
namespace {

using Handle = QPDFObjectHandle;

// The page's content streams in their order; none when /Contents holds something else.
std::optional<std::vector<Handle>> content_streams(Handle page) {
  // A page without /Contents gives an empty list, not none: it counts as a page with zero streams
  // and empty content.
  Handle contents = page.getKey("/Contents");
  std::vector<Handle> out;
  if (contents.isStream()) {
    out.push_back(contents);
  } else if (contents.isArray()) {
    for (Handle s : contents.getArrayAsVector()) {
      if (!s.isStream()) return std::nullopt;
      out.push_back(s);
    }
  } else if (!contents.isNull()) {
    return std::nullopt;
  }
  return out;
}

// The streams' data joined as the content reads them, a line break between two streams.
std::string joined(std::vector<Handle> streams, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    // Streams "0 g" and "1 w" give "0 g\n1 w"; without the break they would run together as "0 g1
    // w".
    if (i > 0) out += '\n';
    auto data = streams[i].getStreamData(qpdf_dl_all);
    out.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }
  return out;
}

// PDFium starts each stream it adds with "q", then, when the page's content leaves a transformation
// behind, the inverse of it ("a b c d e f cm"), then its default graphics state. Inside the q/Q that now
// wraps the page's own content nothing is left behind: the inverse goes.
Handle without_ctm_undo(QPDF& q, Handle stream) {
  auto buffer = stream.getStreamData(qpdf_dl_all);
  const std::string data(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  if (!data.starts_with("q\n")) return stream;
  const std::size_t end = data.find('\n', 2);
  if (end == std::string::npos) return stream;
  const std::string line = data.substr(2, end - 2);
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.size() != 7 || words[6] != "cm") return stream;
  // A number in another form, such as 1e-5, leaves the stream as it was.
  for (std::size_t i = 0; i < 6; ++i)
    if (words[i].find_first_not_of("0123456789.-") != std::string::npos) return stream;
  // For "q\n1 0 0 1 -5 0 cm\n/GS gs" the result is "q\n/GS gs"; with the cm left in, the added
  // content would land 5 units too far left. A new stream is made, so the old object stays
  // unchanged for whatever else refers to it.
  return Handle::newStream(&q, "q\n" + data.substr(end + 1));
}

Handle xobjects_of(QPDFPageObjectHelper& page) {
  Handle resources = page.getAttribute("/Resources", false);
  return resources.isDictionary() ? resources.getKey("/XObject") : Handle::newNull();
}

// No /Filter is set, so `data` must be raw samples, one byte per component: an image of 2 by 2
// pixels takes 12 bytes in /DeviceRGB and 4 in /DeviceGray.
Handle image_stream(QPDF& q, std::uint32_t w, std::uint32_t h, const std::string& data, const char* space) {
  Handle s = Handle::newStream(&q, data);
  Handle d = s.getDict();
  d.replaceKey("/Type", Handle::newName("/XObject"));
  d.replaceKey("/Subtype", Handle::newName("/Image"));
  d.replaceKey("/Width", Handle::newInteger(w));
  d.replaceKey("/Height", Handle::newInteger(h));
  d.replaceKey("/ColorSpace", Handle::newName(space));
  d.replaceKey("/BitsPerComponent", Handle::newInteger(8));
  return s;
}

// The page's own copy of its resources and of their /XObject dictionary, which it may share with other
// pages or inherit from its parents.
Handle own_xobjects(QPDFPageObjectHelper& page) {
  // Only the two dictionaries are copied. Their entries are still the shared objects, so keys may
  // be replaced or removed here, but changing an entry in place would reach other pages.
  Handle resources = page.getAttribute("/Resources", false);
  Handle own = resources.isDictionary() ? resources.shallowCopy() : Handle::newDictionary();
  Handle xobjects = own.getKey("/XObject");
  Handle own_x = xobjects.isDictionary() ? xobjects.shallowCopy() : Handle::newDictionary();
  own.replaceKey("/XObject", own_x);
  page.getObjectHandle().replaceKey("/Resources", own);
  return own_x;
}

void rewrite(QPDF& q, QPDFPageObjectHelper& helper, const CoverRewrite& r) {
  Handle page = helper.getObjectHandle();
  auto streams = content_streams(page);
  // Checked before anything is changed. `r.streams` counts the leading streams the rewrite
  // replaces; those after them are kept.
  if (!streams || streams->size() < r.streams || joined(*streams, r.streams) != r.original) {
    throw std::runtime_error("page content changed");
  }
  const auto before = xobjects_drawn(r.original);
  const auto after = xobjects_drawn(r.content);
  if (!before || !after) throw std::runtime_error("content unreadable");
  // The q and Q keep the state this content leaves behind from the streams after it. The line
  // break before Q ends a last operator or comment that would otherwise swallow it.
  std::vector<Handle> contents{Handle::newStream(&q, "q\n" + r.content + "\nQ\n")};
  for (std::size_t i = r.streams; i < streams->size(); ++i) contents.push_back(without_ctm_undo(q, (*streams)[i]));
  page.replaceKey("/Contents", Handle::newArray(contents));

  Handle xobjects = own_xobjects(helper);
  // If the content drew /Im1 and /Im2 and now draws only /Im2, /Im1 goes. A name the original
  // never drew stays, as a later stream may draw it.
  for (const std::string& name : *before)
    if (!after->contains(name)) xobjects.removeKey(name);
  for (const CoverImage& image : r.images) {
    Handle s = image_stream(q, image.width, image.height, image.rgb, "/DeviceRGB");
    // An empty alpha means an opaque image; otherwise it holds one gray byte per pixel, at the
    // image's own size.
    if (!image.alpha.empty()) {
      s.getDict().replaceKey("/SMask", image_stream(q, image.width, image.height, image.alpha, "/DeviceGray"));
    }
    xobjects.replaceKey("/" + image.name, s);
  }
}

}  // namespace

// Members are destroyed in reverse order: the pages before the document they belong to, and the
// document before the bytes it was read from.
struct SavedPages::Impl {
  std::string bytes;
  QPDF q;
  std::vector<QPDFPageObjectHelper> pages;
};

SavedPages::SavedPages(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SavedPages::~SavedPages() = default;

std::unique_ptr<SavedPages> SavedPages::read(std::string bytes, const std::optional<std::string>& password) noexcept {
  try {
    auto impl = std::make_unique<Impl>();
    // Moved in before parsing, so the document reads from a string that lives as long as it does;
    // afterwards only the pointer to Impl moves.
    impl->bytes = std::move(bytes);
    read_qpdf(impl->q, impl->bytes, password);
    impl->pages = QPDFPageDocumentHelper(impl->q).getAllPages();
    return std::unique_ptr<SavedPages>(new SavedPages(std::move(impl)));
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::optional<PageContent> SavedPages::page(std::uint32_t index, bool with_fonts) noexcept {
  try {
    if (index >= impl_->pages.size()) return std::nullopt;
    QPDFPageObjectHelper& page = impl_->pages[index];
    auto streams = content_streams(page.getObjectHandle());
    if (!streams) return std::nullopt;
    PageContent out;
    out.streams = streams->size();
    out.joined = joined(*streams, streams->size());
    Handle xobjects = xobjects_of(page);
    if (xobjects.isDictionary())
      for (const std::string& key : xobjects.getKeys()) out.names.insert(key);
    out.kind_of = xobject_kinds_of(xobjects);
    Handle fonts = page.getAttribute("/Resources", false);
    // `fonts` still holds the whole resources here and is narrowed to /Font only on the next line,
    // so this order matters.
    out.alphas = opacities_of(fonts);
    fonts = fonts.isDictionary() ? fonts.getKey("/Font") : Handle::newNull();
    if (with_fonts && fonts.isDictionary()) {
      for (const std::string& key : fonts.getKeys())
        if (auto codes = font_codes_of(fonts.getKey(key))) out.fonts.emplace(key, std::move(*codes));
    }
    // True also for a name that is missing or is not a stream. The function keeps a handle into
    // this document, so it must not be called once the SavedPages is gone.
    out.masked = [xobjects](std::string_view name) mutable {
      if (!xobjects.isDictionary()) return true;
      Handle x = xobjects.getKey(std::string(name));
      if (!x.isStream()) return true;
      Handle d = x.getDict();
      Handle stencil = d.getKey("/ImageMask");
      return d.hasKey("/SMask") || d.hasKey("/Mask") || (stencil.isBool() && stencil.getBoolValue());
    };
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Result<std::string> with_cover_rewrites(std::string_view saved, std::span<const CoverRewrite> rewrites,
                                        const std::optional<std::string>& password) noexcept {
  try {
    QPDF q;
    read_qpdf(q, saved, password);
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    for (const CoverRewrite& r : rewrites) {
      // Rewrites already applied are dropped with `q`, so a failure part way yields no partly
      // changed file.
      if (r.page >= pages.size()) return fail(error_cover_not_written());
      rewrite(q, pages[r.page], r);
    }
    return write_qpdf(q);
  } catch (const std::exception&) {
    return fail(error_cover_not_written());
  }
}

// Shared by all failures of with_cover_rewrites, whatever the cause, since in each case no file is
// produced.
CoreError error_cover_not_written() {
  return CoreError::malformed("не удалось убрать из файла содержимое под закрашиванием: файл не сохранён");
}

}  // namespace quorvan::core
