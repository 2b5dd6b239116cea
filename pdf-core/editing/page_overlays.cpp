#include "pdf-core/editing/page_overlays.h"

#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <utility>

// First: it sets qpdf's pointer mode for the headers below.
#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/save/qpdf_update.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "pdf-core/syntax/flate.h"
#include "pdf-core/syntax/raw_objects.h"
#include "pdf-core/syntax/raw_page_tree.h"
#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/syntax/raw_xref.h"

namespace quorvan::core {
namespace {

// A number as PDF content writes it: fixed, at most 4 decimals, no exponent.
void put(std::string& out, float v) {
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 4);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  if (s.find('.') != std::string_view::npos) {
    while (s.back() == '0') s.remove_suffix(1);
    if (s.back() == '.') s.remove_suffix(1);
  }
  if (s == "-0") s = "0";
  out.append(s).push_back(' ');
}

void put(std::string& out, const pdf::FS_MATRIX& m) {
  for (float v : {m.a, m.b, m.c, m.d, m.e, m.f}) put(out, v);
}

QPDFObjectHandle flate_stream(NewObjects& made, std::string_view data, QPDFObjectHandle dict) {
  QPDFObjectHandle stream = made.stream(std::string());
  if (auto packed = deflated(data, 6)) {
    stream.replaceStreamData(*packed, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
  } else {
    stream.replaceStreamData(std::string(data), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  }
  for (const auto& key : dict.getKeys()) stream.getDict().replaceKey(key, dict.getKey(key));
  return stream;
}

// The picture as an RGB image, its alpha as a gray soft mask unless every pixel is opaque.
QPDFObjectHandle image_stream(NewObjects& made, const OverlayPicture& p) {
  const std::size_t n = static_cast<std::size_t>(p.width) * p.height;
  std::string rgb(n * 3, '\0'), alpha(n, '\0');
  bool opaque = true;
  for (std::size_t i = 0; i < n && i * 4 + 3 < p.rgba.size(); ++i) {
    rgb[i * 3] = static_cast<char>(p.rgba[i * 4]);
    rgb[i * 3 + 1] = static_cast<char>(p.rgba[i * 4 + 1]);
    rgb[i * 3 + 2] = static_cast<char>(p.rgba[i * 4 + 2]);
    alpha[i] = static_cast<char>(p.rgba[i * 4 + 3]);
    opaque = opaque && p.rgba[i * 4 + 3] == 255;
  }
  auto dict = [&](const char* space) {
    QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
    d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    d.replaceKey("/Width", QPDFObjectHandle::newInteger(p.width));
    d.replaceKey("/Height", QPDFObjectHandle::newInteger(p.height));
    d.replaceKey("/ColorSpace", QPDFObjectHandle::newName(space));
    d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return d;
  };
  QPDFObjectHandle d = dict("/DeviceRGB");
  if (!opaque) d.replaceKey("/SMask", flate_stream(made, alpha, dict("/DeviceGray")));
  return flate_stream(made, rgb, d);
}

// A name for `object` in the resources' `kind` dictionary: the one it already has there, else a new one. What
// it changes of objects of their own goes into `changed` (the page holding direct resources is there already).
std::string resource_name(QPDFObjectHandle resources, const char* kind, const std::string& stem,
                          QPDFObjectHandle object, std::vector<QPDFObjGen>& changed) {
  auto changed_in = [&](QPDFObjectHandle o) {
    if (o.isIndirect()) changed.push_back(o.getObjGen());
  };
  QPDFObjectHandle sub = resources.getKey(kind);
  if (!sub.isDictionary()) {
    sub = QPDFObjectHandle::newDictionary();
    resources.replaceKey(kind, sub);
    changed_in(resources);
  }
  for (int k = 0;; ++k) {
    const std::string name = "/" + stem + (k ? std::to_string(k) : std::string());
    QPDFObjectHandle there = sub.getKey(name);
    if (there.isNull()) {
      sub.replaceKey(name, object);
      changed_in(sub.isIndirect() ? sub : resources);
      return name;
    }
    if (there.getObjGen() == object.getObjGen()) return name;
  }
}

// The overlays drawn into `pdf`, what they make made through `made`, and every object changed put into
// `changed`; false when it holds other than `page_count` pages.
bool draw_overlays(QPDF& pdf, NewObjects& made, const PageOverlays& overlays, std::uint64_t page_count,
                   std::vector<QPDFObjGen>& changed) {
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  if (pages.size() != page_count) return false;
  for (const OverlayText& t : overlays.texts)
    if (t.page >= pages.size()) return false;
  for (const OverlayPlacement& p : overlays.placements)
    if (p.page >= pages.size() || p.picture >= overlays.pictures.size()) return false;
  for (const OverlayCrop& c : overlays.crops)
    if (c.page >= pages.size()) return false;

  for (const OverlayCrop& c : overlays.crops) {
    QPDFObjectHandle box = QPDFObjectHandle::newArray();
    for (float v : {c.left, c.bottom, c.right, c.top}) box.appendItem(QPDFObjectHandle::newReal(v, 4));
    pages[c.page].getObjectHandle().replaceKey("/CropBox", box);
    changed.push_back(pages[c.page].getObjectHandle().getObjGen());
  }

  // Each page's additions, in the order they were made.
  std::map<std::uint64_t, std::string> drawn;
  QPDFObjectHandle font;
  std::vector<QPDFObjectHandle> images(overlays.pictures.size());
  auto resources_of = [&](std::uint64_t page) {
    QPDFObjectHandle r = pages[page].getAttribute("/Resources", true);
    if (!r.isDictionary()) {
      r = QPDFObjectHandle::newDictionary();
      pages[page].getObjectHandle().replaceKey("/Resources", r);
    }
    return r;
  };
  for (const OverlayText& t : overlays.texts) {
    if (!font.isInitialized()) {
      font = made.object(
          QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    }
    const std::string name = resource_name(resources_of(t.page), "/Font", "QvHelvetica", font, changed);
    std::string& out = drawn[t.page];
    out += "q BT ";
    for (std::uint8_t c : t.color) put(out, static_cast<float>(c) / 255.0f);
    out += "rg " + name + " ";
    put(out, t.size_pt);
    out += "Tf ";
    put(out, t.matrix);
    out += "Tm <";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : t.codes) out.append({kHex[c >> 4], kHex[c & 15]});
    out += "> Tj ET Q\n";
  }
  for (const OverlayPlacement& p : overlays.placements) {
    if (!images[p.picture].isInitialized()) images[p.picture] = image_stream(made, overlays.pictures[p.picture]);
    const std::string name = resource_name(resources_of(p.page), "/XObject", "QvStamp" + std::to_string(p.picture),
                                           images[p.picture], changed);
    std::string& out = drawn[p.page];
    out += "q ";
    put(out, p.matrix);
    out += "cm " + name + " Do Q\n";
  }
  if (drawn.empty()) return !overlays.crops.empty();
  // One "q" stream opens every page's own content; the page's stream of additions closes it first. Pages whose
  // additions read alike (a watermark on pages of one size) share the stream.
  QPDFObjectHandle open = made.stream("q\n");
  std::map<std::string, QPDFObjectHandle> closing;
  for (auto& [page, ops] : drawn) {
    std::string text = "Q\n" + ops;
    auto [at, added] = closing.try_emplace(std::move(text));
    if (added) at->second = made.stream(at->first);
    pages[page].addPageContents(open, true);
    pages[page].addPageContents(at->second, false);
    changed.push_back(pages[page].getObjectHandle().getObjGen());
  }
  return true;
}

// What drawing on the pages reads of `saved` that lies in object streams: the catalog, the page tree's nodes and
// pages, the pages' arrays of content, their resources and the font and picture dictionaries of those. Empty
// when the bytes do not read that way.
std::vector<LooseCopy> drawing_reads(std::string_view saved) {
  std::vector<LooseCopy> out;
  auto xref = raw::read_raw_xref(saved);
  if (!xref || xref->hybrid_or_encrypted) return out;
  raw::RawObjects src(saved, std::move(*xref));
  const auto catalog = raw::catalog_pages(src);
  if (!catalog) return out;
  const auto tree = raw::read_tree(src, catalog->pages, {});
  if (!tree) return out;
  std::set<std::uint32_t> taken;
  // The object's value; copied when it lies in an object stream.
  auto take = [&](std::uint32_t n) -> std::optional<std::string_view> {
    const raw::XrefRow* row = src.row_of(n);
    auto o = src.object(n);
    if (!row || !o || o->stream) return std::nullopt;
    if (row->type == 2 && taken.insert(n).second) out.push_back({n, std::string(o->value)});
    return o->value;
  };
  auto take_reference = [&](std::optional<std::string_view> value) -> std::optional<std::string_view> {
    if (!value) return std::nullopt;
    if (auto n = raw::reference_in(*value)) return take(*n);
    return value;
  };
  take(catalog->catalog);
  for (const raw::Node& node : tree->nodes) take(node.number);
  for (std::uint32_t leaf : tree->leaves) {
    const auto page = take(leaf);
    if (!page) continue;
    take_reference(raw::dict_value(*page, "/Contents"));
    const auto resources = take_reference(raw::dict_value(*page, "/Resources"));
    if (!resources) continue;
    for (const char* kind : {"/Font", "/XObject"}) take_reference(raw::dict_value(*resources, kind));
  }
  return out;
}

}  // namespace

std::optional<std::string> with_page_overlays(std::string_view saved, const PageOverlays& overlays,
                                              std::uint64_t page_count, const std::optional<std::string>& password) {
  if (overlays.empty()) return std::nullopt;
  try {
    QPDF pdf;
    read_qpdf(pdf, saved, password);
    NewObjects made(pdf);
    std::vector<QPDFObjGen> changed;
    if (!draw_overlays(pdf, made, overlays, page_count, changed)) return std::nullopt;
    return write_qpdf(pdf);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> page_overlays_update(std::string_view saved, const PageOverlays& overlays,
                                                std::uint64_t page_count) {
  if (overlays.empty()) return std::nullopt;
  const UpdateStep steps[] = {{"page overlays", [&](QPDF& q, NewObjects& made, std::vector<QPDFObjGen>& changed) {
                                 return draw_overlays(q, made, overlays, page_count, changed);
                               }}};
  // What the drawing makes: the font, each picture with its mask, the opening stream and a stream per page.
  const std::size_t made = 2 + 2 * overlays.pictures.size() + overlays.texts.size() + overlays.placements.size();
  const std::vector<LooseCopy> reads = drawing_reads(saved);
  return update_with_steps(saved, steps, std::nullopt, nullptr, made, reads);
}

}  // namespace quorvan::core
