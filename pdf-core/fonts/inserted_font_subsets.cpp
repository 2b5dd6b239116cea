#include "pdf-core/fonts/inserted_font_subsets.h"

#include <map>
#include <vector>

#include "pdf-core/save/qpdf_bytes.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "pdf-core/fonts/font_program.h"
#include "pdf-core/fonts/font_subset.h"
#include "pdf-core/fonts/to_unicode_cmap.h"

namespace quorvan::core {
namespace {

using Handle = QPDFObjectHandle;

// One composite font of the file whose embedded file is one of the inserted ones.
struct InsertedFont {
  Handle type0, cid, descriptor, file;
  std::string digest;
};

// The font's parts when it is a Type0 font over a CID font that addresses glyphs by number and embeds its
// file: PDFium writes a CIDFontType2 font over a FontFile2 whatever the file's outlines.
std::optional<InsertedFont> composite_parts(Handle font) {
  if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type0")) return std::nullopt;
  if (!font.getKey("/Encoding").isNameAndEquals("/Identity-H")) return std::nullopt;
  Handle descendants = font.getKey("/DescendantFonts");
  if (!descendants.isArray() || descendants.getArrayNItems() != 1) return std::nullopt;
  Handle cid = descendants.getArrayItem(0);
  if (!cid.isDictionary()) return std::nullopt;
  const bool truetype = cid.getKey("/Subtype").isNameAndEquals("/CIDFontType2");
  if (!truetype && !cid.getKey("/Subtype").isNameAndEquals("/CIDFontType0")) return std::nullopt;
  Handle map = cid.getKey("/CIDToGIDMap");
  if (!map.isNull() && !map.isNameAndEquals("/Identity")) return std::nullopt;
  Handle descriptor = cid.getKey("/FontDescriptor");
  if (!descriptor.isDictionary()) return std::nullopt;
  Handle file = descriptor.getKey(truetype ? "/FontFile2" : "/FontFile3");
  if (!file.isStream()) return std::nullopt;
  if (!truetype && !file.getDict().getKey("/Subtype").isNameAndEquals("/OpenType")) return std::nullopt;
  return InsertedFont{font, cid, descriptor, file, {}};
}

std::string decoded(Handle stream) {
  auto data = stream.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Content that shows text: a page or a form XObject (annotation appearances among them), or a tiling
// pattern, with the resources it draws with.
struct Drawing {
  std::optional<QPDFPageObjectHelper> page;
  Handle stream;
  Handle resources;
};

// The codes each inserted font shows in one content stream: the font chosen by Tf (saved and restored
// with q and Q), the strings of Tj, ', " and TJ read as two-byte codes.
class ShownCodes : public Handle::ParserCallbacks {
 public:
  ShownCodes(std::map<std::string, QPDFObjGen> fonts, std::map<QPDFObjGen, std::set<std::uint32_t>>& shown)
      : fonts_(std::move(fonts)), shown_(shown) {}

  void handleObject(Handle o) override {
    if (!o.isOperator()) {
      operands_.push_back(o);
      return;
    }
    const std::string op = o.getOperatorValue();
    if (op == "q") {
      saved_.push_back(current_);
    } else if (op == "Q") {
      if (!saved_.empty()) current_ = saved_.back(), saved_.pop_back();
    } else if (op == "Tf" && operands_.size() >= 2 && operands_[operands_.size() - 2].isName()) {
      auto it = fonts_.find(operands_[operands_.size() - 2].getName());
      current_ = it == fonts_.end() ? std::nullopt : std::optional<QPDFObjGen>(it->second);
    } else if (current_ && (op == "Tj" || op == "'" || op == "\"") && !operands_.empty()) {
      add(operands_.back());
    } else if (current_ && op == "TJ" && !operands_.empty() && operands_.back().isArray()) {
      for (Handle item : operands_.back().aitems()) add(item);
    }
    operands_.clear();
  }
  void handleEOF() override {}

 private:
  void add(Handle s) {
    if (!s.isString()) return;
    const std::string b = s.getStringValue();
    auto& set = shown_[*current_];
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
      set.insert(static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])) << 8 |
                 static_cast<unsigned char>(b[i + 1]));
  }

  std::map<std::string, QPDFObjGen> fonts_;
  std::map<QPDFObjGen, std::set<std::uint32_t>>& shown_;
  std::vector<Handle> operands_;
  std::optional<QPDFObjGen> current_;
  std::vector<std::optional<QPDFObjGen>> saved_;
};

// Codes to widths from a /W array: "c [w1 w2 ...]" and "c_first c_last w".
std::map<std::uint32_t, double> widths_of(Handle w) {
  std::map<std::uint32_t, double> out;
  if (!w.isArray()) return out;
  const int n = w.getArrayNItems();
  for (int i = 0; i < n;) {
    Handle a = w.getArrayItem(i);
    if (!a.isInteger() || a.getIntValue() < 0) break;
    const auto first = static_cast<std::uint32_t>(a.getIntValue());
    Handle b = w.getArrayItem(i + 1);
    if (b.isArray()) {
      const int m = b.getArrayNItems();
      for (int k = 0; k < m; ++k)
        if (b.getArrayItem(k).isNumber())
          out.emplace(first + static_cast<std::uint32_t>(k), b.getArrayItem(k).getNumericValue());
      i += 2;
    } else if (b.isInteger() && w.getArrayItem(i + 2).isNumber()) {
      const long long last = b.getIntValue();
      const double width = w.getArrayItem(i + 2).getNumericValue();
      for (long long c = first; c <= last && c - first < 0x10000; ++c)
        out.emplace(static_cast<std::uint32_t>(c), width);
      i += 3;
    } else {
      break;
    }
  }
  return out;
}

// A /W array of the shown codes, consecutive codes in one run.
Handle widths_array(const std::map<std::uint32_t, double>& widths, const std::set<std::uint32_t>& shown) {
  Handle out = Handle::newArray();
  Handle run;
  std::optional<std::uint32_t> last;
  for (std::uint32_t c : shown) {
    auto it = widths.find(c);
    if (it == widths.end()) continue;
    if (!last || c != *last + 1) {
      out.appendItem(Handle::newInteger(c));
      out.appendItem(Handle::newArray());
      run = out.getArrayItem(out.getArrayNItems() - 1);
    }
    run.appendItem(it->second == static_cast<long long>(it->second)
                       ? Handle::newInteger(static_cast<long long>(it->second))
                       : Handle::newReal(it->second, 3));
    last = c;
  }
  return out;
}

void rename(Handle dict, const char* key, const std::string& tag) {
  Handle name = dict.getKey(key);
  if (name.isName() && name.getName().size() > 1) {
    dict.replaceKey(key, Handle::newName("/" + subset_font_name(tag, name.getName().substr(1))));
  }
}

// Cuts one file's fonts: the first becomes the one font of the file, its outlines embedded by their kind;
// answers whether it changed. A file HarfBuzz cannot cut stays whole, CFF outlines still given their type.
bool cut_font(NewObjects& made, std::vector<InsertedFont>& fonts, const std::set<std::uint32_t>& shown) {
  InsertedFont& kept = fonts.front();
  const std::string file = decoded(kept.file);
  auto cut = subset_font_file(bytes_of(file), shown);
  if (!cut)
    return has_cff_outlines(bytes_of(file)) && embed_font_program(made, kept.cid, kept.descriptor, bytes_of(file));
  if (!embed_font_program(made, kept.cid, kept.descriptor, bytes_of(*cut))) return false;
  std::map<std::uint32_t, double> widths;
  CodeTexts texts;
  for (InsertedFont& f : fonts) {
    widths.merge(widths_of(f.cid.getKey("/W")));
    Handle tu = f.type0.getKey("/ToUnicode");
    if (tu.isStream()) texts.merge(read_to_unicode_cmap(decoded(tu)));
  }
  std::erase_if(texts, [&](const auto& e) { return !shown.contains(e.first); });

  const std::string tag =
      subset_tag(shown, kept.descriptor.getKey("/FontName").isName() ? kept.descriptor.getKey("/FontName").getName()
                                                                     : std::string());
  kept.cid.replaceKey("/W", widths_array(widths, shown));
  kept.type0.replaceKey("/ToUnicode", made.stream(to_unicode_cmap(texts)));
  rename(kept.type0, "/BaseFont", tag);
  rename(kept.cid, "/BaseFont", tag);
  rename(kept.descriptor, "/FontName", tag);
  return true;
}

// Cuts the fonts in `q` whose embedded file has one of `digests`; false when there was none to cut.
bool cut_inserted_fonts(QPDF& q, NewObjects& made, const std::set<std::string>& digests) {
  // The inserted fonts, by the objects that name them, and every drawing.
  std::map<QPDFObjGen, InsertedFont> inserted;
  std::map<QPDFObjGen, std::string> digest_of_file;
  std::vector<Drawing> drawings;
  for (Handle o : q.getAllObjects()) {
    if (auto parts = composite_parts(o); parts && o.isIndirect()) {
      const QPDFObjGen file = parts->file.getObjGen();
      if (!digest_of_file.contains(file))
        digest_of_file.emplace(file, font_file_digest(bytes_of(decoded(parts->file))));
      parts->digest = digest_of_file.at(file);
      if (digests.contains(parts->digest)) inserted.emplace(o.getObjGen(), std::move(*parts));
    } else if (o.isStream() && (o.getDict().getKey("/Subtype").isNameAndEquals("/Form") ||
                                o.getDict().getKey("/PatternType").isInteger())) {
      drawings.push_back({std::nullopt, o, o.getDict().getKey("/Resources")});
    }
  }
  if (inserted.empty()) return false;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
    drawings.push_back({page, page.getObjectHandle(), page.getAttribute("/Resources", false)});
  }

  // A font the form may draw values with keeps every glyph.
  auto entry = [](Handle d, const char* key) { return d.isDictionary() ? d.getKey(key) : Handle::newNull(); };
  Handle dr_fonts = entry(entry(entry(q.getRoot(), "/AcroForm"), "/DR"), "/Font");
  if (dr_fonts.isDictionary()) {
    for (auto& [key, f] : dr_fonts.ditems())
      if (f.isIndirect()) inserted.erase(f.getObjGen());
  }

  std::map<QPDFObjGen, std::set<std::uint32_t>> shown;
  for (Drawing& d : drawings) {
    Handle fonts = entry(d.resources, "/Font");
    if (!fonts.isDictionary()) continue;
    std::map<std::string, QPDFObjGen> ours;
    for (auto& [key, f] : fonts.ditems())
      if (f.isIndirect() && inserted.contains(f.getObjGen())) ours.emplace(key, f.getObjGen());
    if (ours.empty()) continue;
    ShownCodes codes(ours, shown);
    if (d.page) {
      d.page->parseContents(&codes);
    } else {
      Handle::parseContentStream(d.stream, &codes);
    }
  }

  // One font per file: the first of each (in object order) is cut to all the glyphs its file shows.
  std::map<std::string, std::vector<QPDFObjGen>> by_file;
  for (auto& [og, f] : inserted) by_file[f.digest].push_back(og);
  std::map<QPDFObjGen, Handle> replaced;
  bool changed = false;
  for (auto& [digest, members] : by_file) {
    std::set<std::uint32_t> glyphs;
    std::vector<InsertedFont> fonts;
    for (const QPDFObjGen& og : members) {
      if (auto it = shown.find(og); it != shown.end()) glyphs.insert(it->second.begin(), it->second.end());
      fonts.push_back(inserted.at(og));
    }
    if (!cut_font(made, fonts, glyphs)) continue;
    changed = true;
    for (std::size_t i = 1; i < fonts.size(); ++i) replaced.emplace(members[i], fonts.front().type0);
  }
  if (!changed) return false;
  for (Drawing& d : drawings) {
    Handle fonts = entry(d.resources, "/Font");
    if (!fonts.isDictionary()) continue;
    std::vector<std::pair<std::string, Handle>> moves;
    for (auto& [key, f] : fonts.ditems()) {
      if (!f.isIndirect()) continue;
      if (auto it = replaced.find(f.getObjGen()); it != replaced.end()) moves.emplace_back(key, it->second);
    }
    for (auto& [key, f] : moves) fonts.replaceKey(key, f);
  }
  return true;
}

}  // namespace

QpdfStep inserted_fonts_step(std::set<std::string> digests) {
  return {"урезание вставленных шрифтов",
          [digests = std::move(digests)](QPDF& q, NewObjects& made, std::vector<QPDFObjGen>&) {
            return cut_inserted_fonts(q, made, digests);
          }};
}

std::optional<std::string> subset_inserted_fonts(std::string_view saved, const std::set<std::string>& digests,
                                                 const std::optional<std::string>& password,
                                                 PassWarnings* warnings) noexcept {
  if (digests.empty()) return std::nullopt;
  const QpdfStep steps[] = {inserted_fonts_step(digests)};
  return rewrite_with_steps(saved, steps, password, warnings);
}

}  // namespace quorvan::core
