/*
 * Puts rewritten page content into the bytes of a saved PDF and returns them unchanged when no
 * page took its rewrite. The content names resources as the source page does, so a new resource
 * dictionary is built under those names, reusing the saved file's objects where a deep comparison
 * finds them equal and copying the others in. PDFium's writings of texts, added objects and
 * streams drawn by the save then work on that same content and dictionary before both go into the
 * page. A rewrite that throws is warned about and the next one is tried.
 */
#include "pdf-core/editing/live_content_write.h"

#include "base/text/text_format.h"

#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/editing/content_ops.h"
#include "pdf-core/editing/foreign_copy.h"
#include "pdf-core/editing/live_resources.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quorvan::core {
namespace {

using Handle = QPDFObjectHandle;
using Seen = std::set<std::pair<QPDFObjGen, QPDFObjGen>>;

// Declared ahead, since the dictionary and stream comparisons below recurse into it.
bool same(Handle a, Handle b, Seen& seen, int depth);

// PDFium writes the numbers it copies as floats (0.6 becomes .60000002).
bool same_number(Handle a, Handle b) {
  const double x = a.getNumericValue(), y = b.getNumericValue();
  // The tolerance is absolute up to 1 and grows with a beyond it: 0.6 against 0.60000002 differs
  // by 2e-8, within 1e-5, while at 500 a difference up to 0.005 passes.
  return std::abs(x - y) <= 1e-5 * std::max(1.0, std::abs(x));
}

// Keys in `skip` are dropped from both sides first, so one that a single side has does not make
// them differ. The other key sets must match exactly before values are compared one level deeper.
bool same_dict(Handle a, Handle b, Seen& seen, int depth, const std::set<std::string>& skip = {}) {
  auto keys = a.getKeys(), other = b.getKeys();
  for (const auto& k : skip) keys.erase(k), other.erase(k);
  if (keys != other) return false;
  for (const std::string& k : keys)
    if (!same(a.getKey(k), b.getKey(k), seen, depth + 1)) return false;
  return true;
}

bool same_bytes(const std::shared_ptr<Buffer>& a, const std::shared_ptr<Buffer>& b) {
  return a->getSize() == b->getSize() && std::equal(a->getBuffer(), a->getBuffer() + a->getSize(), b->getBuffer());
}

bool same_stream(Handle a, Handle b, Seen& seen, int depth) {
  // Equal filters and equal stored bytes settle it without decoding; /Length is left out because
  // the byte comparison covers it.
  if (same_dict(a.getDict(), b.getDict(), seen, depth, {"/Length"})) {
    if (same_bytes(a.getRawStreamData(), b.getRawStreamData())) return true;
  }
  // The same data may be packed differently in the two files, so the filter keys are left out here
  // and the decoded bytes are compared.
  if (!same_dict(a.getDict(), b.getDict(), seen, depth, {"/Length", "/Filter", "/DecodeParms"})) return false;
  return same_bytes(a.getStreamData(qpdf_dl_generalized), b.getStreamData(qpdf_dl_generalized));
}

// Whether two objects of two files hold the same, through their references.
bool same(Handle a, Handle b, Seen& seen, int depth) {
  // Too deep counts as different, which costs a second copy of a resource, or the page's rewrite
  // when it is a layer.
  if (depth > 64) return false;
  // A pair of references met before answers true at once; without this, objects that point back to
  // each other would be walked until the depth limit.
  if (a.isIndirect() && b.isIndirect() && !seen.insert({a.getObjGen(), b.getObjGen()}).second) return true;
  // Comes before the type check so that an integer and a real of the same value, 1 and 1.0, match.
  if (a.isNumber() && b.isNumber()) return same_number(a, b);
  if (a.getTypeCode() != b.getTypeCode()) return false;
  if (a.isStream()) return same_stream(a, b, seen, depth);
  if (a.isDictionary()) return same_dict(a, b, seen, depth);
  if (a.isArray()) {
    if (a.getArrayNItems() != b.getArrayNItems()) return false;
    for (int i = 0; i < a.getArrayNItems(); ++i)
      if (!same(a.getArrayItem(i), b.getArrayItem(i), seen, depth + 1)) return false;
    return true;
  }
  return a.unparse() == b.unparse();
}

// Starts with an empty set of pairs, so nothing met in one comparison carries over to the next.
bool same(Handle a, Handle b) {
  Seen seen;
  return same(a, b, seen, 0);
}

// The resources `content` needs, by the source page's names: the saved page's own objects where they hold
// the same, copies of the source's otherwise.
Handle resources_for(QPDF& out, Handle own, Handle source, const std::set<std::string>& used) {
  Handle fresh = Handle::newDictionary();
  if (!source.isDictionary()) return fresh;
  for (const std::string& type : source.getKeys()) {
    Handle wanted = source.getKey(type);
    if (!wanted.isDictionary()) {
      fresh.replaceKey(type, foreign_copy(out, wanted));  // /ProcSet
      continue;
    }
    Handle have = own.isDictionary() ? own.getKey(type) : Handle::newNull();
    Handle entries = Handle::newDictionary();
    for (const std::string& name : wanted.getKeys()) {
      // `used` is one set for all resource types, so a name used for a font also keeps an /XObject
      // entry of that name.
      if (!used.contains(name)) continue;
      Handle want = wanted.getKey(name);
      Handle found = Handle::newNull();
      if (have.isDictionary()) {
        // The same name is tried first, then every other one. If the content says /F1 and the
        // saved page holds that font as /F3, the new dictionary's /F1 points to the object of /F3.
        if (have.hasKey(name) && same(have.getKey(name), want)) found = have.getKey(name);
        for (const std::string& k : have.getKeys()) {
          if (!found.isNull()) break;
          if (same(have.getKey(k), want)) found = have.getKey(k);
        }
      }
      if (found.isNull()) {
        // A copy of a layer would be a layer /OCProperties does not list: readers would show it.
        if (type == "/Properties") throw std::runtime_error("a layer of the page is not in the saved file");
        found = foreign_copy(out, want);
      }
      entries.replaceKey(name, found);
    }
    fresh.replaceKey(type, entries);
  }
  return fresh;
}

std::string stream_data(Handle stream) {
  auto data = stream.getStreamData(qpdf_dl_all);
  // The string is built from pointer and size, so zero bytes in the data do not cut it.
  return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

// The saved page's /Contents with the rewrite's content in place of its own streams: the streams after them,
// drawn in by the save, stay after it, the resources they name put into `resources` (under names the content
// leaves free).
Handle contents_with_drawn(QPDF& out, QPDFPageObjectHelper& page, const LiveRewrite& r, const std::string& content,
                           Handle resources) {
  const std::vector<Handle> streams = page.getPageContents();
  // The caller must have checked that own_streams is set.
  const std::size_t own = *r.own_streams;
  std::string joined;
  for (std::size_t i = 0; i < own && i < streams.size(); ++i) joined += (i > 0 ? "\n" : "") + stream_data(streams[i]);
  // The streams are joined by a newline, so "q" and "Q" give "q\nQ", and must equal what the
  // rewrite was made from. Otherwise the count could no longer tell the page's own streams from
  // the drawn ones, and content would be lost or drawn twice.
  if (streams.size() < own || joined != r.own_joined) throw std::runtime_error("the page's own streams changed");
  const auto taken = names_in(content);
  if (!taken) throw std::runtime_error("content unreadable");
  Handle saved = page.getAttribute("/Resources", false);
  Handle contents = Handle::newArray();
  contents.appendItem(Handle::newStream(&out, content));
  // Each drawn stream stays a stream of its own, in its old order, so it still paints over the
  // page's content.
  for (std::size_t i = own; i < streams.size(); ++i) {
    const std::string part = carried_content(stream_data(streams[i]), saved, resources, *taken);
    // qpdf writes an empty stream compressed as no bytes at all, which mupdf reads as a cut stream.
    if (!part.empty()) contents.appendItem(Handle::newStream(&out, part));
  }
  return contents;
}

}  // namespace

// `page` is the number shown to the user, counted from 1; callers add 1 to the index.
std::string warning_live_rebuilt_page(std::uint64_t page, LiveFall why) {
  const char* reason = why == LiveFall::Content ? "содержимое страницы не удалось разобрать по командам"
                       : why == LiveFall::Edit ? "такую правку умеет записать только он"
                       : why == LiveFall::Drawn ? "на страницу ложится ещё и закрашивание или фигура"
                                                : "добавленные объекты не удалось отделить от остального содержимого";
  return base::fill(
      "Правки на странице {} записаны через движок PDFium: он пересобрал её содержимое целиком, потому что {}. "
      "Цвета, слои и текст вне правок в других программах могут выглядеть иначе",
      page, reason);
}

std::string with_live_rewrites(std::string saved, const LivePages& live, const std::optional<std::string>& password,
                               PassWarnings* warnings) {
  const auto& sources = live.sources;
  constexpr const char* kStep = "правки на месте, без пересборки страницы";
  try {
    QPDF out;
    read_qpdf(out, saved, password);
    auto pages = QPDFPageDocumentHelper(out).getAllPages();
    // Sources are opened at their first use and shared by later rewrites. They stay open until
    // `out` is written, as qpdf may read a copied stream's data from its source only then.
    std::vector<std::unique_ptr<QPDF>> read(sources.size());
    std::vector<std::vector<QPDFPageObjectHelper>> source_pages(sources.size());
    bool changed = false;
    for (const LiveRewrite& r : live.rewrites) {
      // One page's failure is caught here, so the other pages still get their rewrites.
      try {
        if (r.page >= pages.size() || r.source >= sources.size()) throw std::runtime_error("no such page");
        if (!read[r.source]) {
          read[r.source] = std::make_unique<QPDF>();
          read_qpdf(*read[r.source], sources[r.source].bytes, sources[r.source].password);
          source_pages[r.source] = QPDFPageDocumentHelper(*read[r.source]).getAllPages();
        }
        if (r.source_page >= source_pages[r.source].size()) throw std::runtime_error("no such source page");
        const auto used = names_in(r.content);
        if (!used) throw std::runtime_error("content unreadable");
        QPDFPageObjectHelper& page = pages[r.page];
        // The false asks qpdf for the dictionary as it is, inherited or shared, without making a
        // copy for this page.
        Handle resources =
            resources_for(out, page.getAttribute("/Resources", false),
                          source_pages[r.source][r.source_page].getAttribute("/Resources", false), *used);
        std::string content;
        try {
          content = with_regenerated(r.content, page, r.regenerated, resources);
        } catch (const std::exception&) {
          // PDFium's writing of the text could not be taken alone: its page stays as it wrote it.
          if (warnings) warnings->note(warning_live_rebuilt_page(r.page + 1, LiveFall::Edit));
          continue;
        }
        std::optional<Handle> contents;
        if (r.added) {
          contents =
              contents_with_added(out, page, source_pages[r.source][r.source_page], content, *r.added, resources);
          if (!contents) {
            if (warnings) warnings->note(warning_live_rebuilt_page(r.page + 1, LiveFall::Added));
            continue;
          }
        }
        // `resources` is a handle to one shared dictionary, so names added in this call are in
        // what is written to the page below.
        if (r.own_streams) contents = contents_with_drawn(out, page, r, content, resources);
        Handle dict = page.getObjectHandle();
        dict.replaceKey("/Contents", contents ? *contents : Handle::newStream(&out, content));
        // Set on the page itself, so an inherited dictionary stays as it was for other pages. It
        // has to change together with /Contents, whose names follow the source page.
        dict.replaceKey("/Resources", with_live_additions(resources, r.states, r.fonts));
        changed = true;
      } catch (const std::exception& e) {
        warn(warnings, kStep, e);
      }
    }
    // With no page changed, the input bytes go back without a pass through qpdf's writer.
    if (!changed) return saved;
    return write_qpdf(out);
  } catch (const std::exception& e) {
    warn(warnings, kStep, e);
    return saved;
  }
}

}  // namespace quorvan::core
