#include "pdf-core/editing/font_codes.h"

#include <iconv.h>

#include "base/text/unicode.h"
#include "pdf-core/fonts/program_glyphs.h"
#include "pdf-core/fonts/to_unicode_cmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cerrno>
#include <vector>
#include <string_view>

namespace quorvan::core {
namespace {

using Handle = QPDFObjectHandle;

// The standard fonts of the Latin set; Symbol and ZapfDingbats encode otherwise.
bool standard_latin(const std::string& name) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "/Helvetica",   "/Helvetica-Bold", "/Helvetica-Oblique", "/Helvetica-BoldOblique",
      "/Times-Roman", "/Times-Bold",     "/Times-Italic",      "/Times-BoldItalic",
      "/Courier",     "/Courier-Bold",   "/Courier-Oblique",   "/Courier-BoldOblique"};
  for (std::string_view n : kNames)
    if (name == n) return true;
  return false;
}

std::optional<FontCodes::Encoding> encoding_named(Handle name) {
  if (name.isNameAndEquals("/WinAnsiEncoding")) return FontCodes::Encoding::WinAnsi;
  if (name.isNameAndEquals("/MacRomanEncoding")) return FontCodes::Encoding::MacRoman;
  if (name.isNameAndEquals("/StandardEncoding")) return FontCodes::Encoding::Standard;
  return std::nullopt;
}

// `text` from the character set `from` of iconv into `to`; none when a character has no counterpart.
std::optional<std::string> through_iconv(const char* to, const char* from, std::string_view text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(text), out(4 * text.size() + 4, '\0');
  char* source = in.data();
  char* target = out.data();
  std::size_t left = in.size(), room = out.size();
  const std::size_t done = iconv(cd, &source, &left, &target, &room);
  iconv_close(cd);
  // A character without a counterpart fails (EILSEQ); one transliterated or replaced counts as failed too.
  if (done == static_cast<std::size_t>(-1) || done != 0 || left != 0) return std::nullopt;
  out.resize(out.size() - room);
  return out;
}

// The character a base encoding gives one-byte `code`; none where it gives none this knows.
std::optional<char32_t> encoded_character(FontCodes::Encoding encoding, unsigned code) {
  if (encoding == FontCodes::Encoding::Standard) {
    // Printable ASCII but for the typographic quotes; the rest of Standard's codes are not read here.
    if (code == '\'') return U'\u2019';
    if (code == '`') return U'\u2018';
    if (code >= 0x20 && code <= 0x7e) return static_cast<char32_t>(code);
    return std::nullopt;
  }
  const char* set = encoding == FontCodes::Encoding::WinAnsi ? "CP1252" : "MACINTOSH";
  const auto utf8 = through_iconv("UTF-8", set, std::string(1, static_cast<char>(code)));
  if (!utf8) return std::nullopt;
  const auto cps = base::utf8_to_u32(*utf8);
  if (cps.size() != 1 || cps[0] < 0x20 || cps[0] == 0xFFFD) return std::nullopt;
  return cps[0];
}

// The one code point of a ToUnicode destination (UTF-16BE hex digits); none for several or none.
std::optional<char32_t> one_code_point(const std::string& hex) {
  std::vector<unsigned> units;
  for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) units.push_back(std::stoul(hex.substr(i, 4), nullptr, 16));
  if (hex.size() % 4 != 0) return std::nullopt;
  if (units.size() == 1 && (units[0] < 0xD800 || units[0] > 0xDFFF)) return units[0];
  if (units.size() == 2 && units[0] >= 0xD800 && units[0] < 0xDC00 && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
    return 0x10000 + ((units[0] - 0xD800) << 10) + (units[1] - 0xDC00);
  return std::nullopt;
}

// The glyph names /Differences gives codes.
std::map<unsigned, std::string> differences_of(Handle encoding) {
  std::map<unsigned, std::string> out;
  Handle differences = encoding.isDictionary() ? encoding.getKey("/Differences") : Handle::newNull();
  if (!differences.isArray()) return out;
  long long code = -1;
  for (Handle item : differences.getArrayAsVector()) {
    if (item.isInteger()) {
      code = item.getIntValue();
    } else if (item.isName() && code >= 0 && code < 256) {
      out.emplace(static_cast<unsigned>(code++), item.getName().substr(1));
    }
  }
  return out;
}

// The characters of a simple embedded font without /ToUnicode, as readers read them: by the glyph name
// /Differences gives a code, else by the base encoding the PDF names, else by the program's own encoding
// (its glyph's name, or the character its Unicode map gives it). Only codes within the font's widths, at a
// width above zero, and whose glyph the program draws.
std::vector<std::pair<unsigned, char32_t>> encoded_codes(Handle font, Handle encoding, const ProgramGlyphs& glyphs) {
  std::vector<std::pair<unsigned, char32_t>> out;
  Handle first = font.getKey("/FirstChar"), widths = font.getKey("/Widths");
  if (!first.isInteger() || !widths.isArray()) return out;
  std::optional<FontCodes::Encoding> base;
  if (encoding.isName()) {
    base = encoding_named(encoding);
    if (!base) return out;
  } else if (encoding.isDictionary() && encoding.hasKey("/BaseEncoding")) {
    base = encoding_named(encoding.getKey("/BaseEncoding"));
    if (!base) return out;
  } else if (!encoding.isNull() && !encoding.isDictionary()) {
    return out;
  }
  const auto names = differences_of(encoding);
  for (int i = 0; i < widths.getArrayNItems(); ++i) {
    const long long code = first.getIntValue() + i;
    Handle width = widths.getArrayItem(i);
    if (code < 0 || code > 255 || !width.isNumber() || width.getNumericValue() <= 0) continue;
    const auto c = static_cast<unsigned>(code);
    unsigned glyph = 0;
    std::optional<char32_t> character;
    if (auto named = names.find(c); named != names.end()) {
      glyph = glyphs.glyph_named(named->second);
      character = glyph ? glyphs.character_of(glyph) : std::nullopt;
    } else if (base) {
      character = encoded_character(*base, c);
      // A TrueType program's glyph by the character; a Type 1's or a CFF's by its name, which FreeType's
      // Unicode map reads.
      glyph = character ? glyphs.glyph_of_character(*character) : 0;
    } else {
      glyph = glyphs.glyph_of_code(c, 0);
      character = glyph ? glyphs.character_of(glyph) : std::nullopt;
    }
    if (!character || *character < 0x20) continue;
    if (glyphs.draws(glyph, *character == U' ' || *character == 0xA0)) out.emplace_back(c, *character);
  }
  return out;
}

// How far a width the PDF gives may lie from the program's advance, in thousandths: writers round them.
constexpr double kWidthSlack = 2;

// The widths a CID font's /W gives its CIDs.
std::map<unsigned, double> cid_widths(Handle cid_font) {
  std::map<unsigned, double> out;
  Handle w = cid_font.getKey("/W");
  if (!w.isArray()) return out;
  auto items = w.getArrayAsVector();
  for (std::size_t i = 0; i + 1 < items.size();) {
    if (!items[i].isInteger()) break;
    const long long first = items[i].getIntValue();
    if (items[i + 1].isArray()) {
      long long cid = first;
      for (Handle width : items[i + 1].getArrayAsVector()) {
        if (width.isNumber() && cid >= 0 && cid <= 0xFFFF)
          out.emplace(static_cast<unsigned>(cid), width.getNumericValue());
        ++cid;
      }
      i += 2;
    } else {
      if (i + 2 >= items.size() || !items[i + 1].isInteger() || !items[i + 2].isNumber()) break;
      const long long last = std::min<long long>(items[i + 1].getIntValue(), 0xFFFF);
      for (long long cid = std::max(first, 0LL); cid <= last; ++cid)
        out.emplace(static_cast<unsigned>(cid), items[i + 2].getNumericValue());
      i += 3;
    }
  }
  return out;
}

// The codes of an embedded font read by its /ToUnicode, each kept only where the program draws its glyph.
std::optional<FontCodes> embedded_codes(Handle font) {
  Handle subtype = font.getKey("/Subtype");
  const bool composite = subtype.isNameAndEquals("/Type0");
  if (!composite && !subtype.isNameAndEquals("/Type1") && !subtype.isNameAndEquals("/TrueType")) return std::nullopt;
  Handle to_unicode = font.getKey("/ToUnicode");
  if (!to_unicode.isStream() && (composite || font.hasKey("/ToUnicode"))) return std::nullopt;
  Handle described = font, encoding = font.getKey("/Encoding");
  if (composite) {
    // Two-byte codes that are the glyphs' CIDs; another CMap's codes are its business.
    if (!encoding.isNameAndEquals("/Identity-H") && !encoding.isNameAndEquals("/Identity-V")) return std::nullopt;
    Handle descendants = font.getKey("/DescendantFonts");
    if (!descendants.isArray() || descendants.getArrayNItems() != 1) return std::nullopt;
    described = descendants.getArrayItem(0);
    if (!described.isDictionary()) return std::nullopt;
  }
  Handle descriptor = described.getKey("/FontDescriptor");
  if (!descriptor.isDictionary()) return std::nullopt;
  Handle file = Handle::newNull();
  for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"})
    if (descriptor.getKey(key).isStream()) file = descriptor.getKey(key);
  if (file.isNull()) return std::nullopt;
  const auto data = file.getStreamData(qpdf_dl_generalized);
  auto glyphs = ProgramGlyphs::open(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
  if (!glyphs) return std::nullopt;

  // A composite font's CID is its glyph, through /CIDToGIDMap for a TrueType one; a simple font's code by
  // the glyph /Differences names, else by the program's own encoding without an encoding of the PDF's, else
  // by its character.
  std::string gid_map;
  if (composite && described.getKey("/Subtype").isNameAndEquals("/CIDFontType2")) {
    Handle map = described.getKey("/CIDToGIDMap");
    if (map.isStream()) {
      const auto bytes = map.getStreamData(qpdf_dl_generalized);
      gid_map.assign(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
    } else if (!map.isNull() && !map.isNameAndEquals("/Identity")) {
      return std::nullopt;
    }
  }
  // A composite font's CIDs show at the widths /W or /DW gives them: only those at the program's advance.
  const auto widths = composite ? cid_widths(described) : std::map<unsigned, double>{};
  Handle default_width = described.getKey("/DW");
  const double dw = default_width.isNumber() ? default_width.getNumericValue() : 1000;
  const auto names = differences_of(encoding);
  const bool own_encoding = encoding.isNull() || (encoding.isDictionary() && !encoding.hasKey("/BaseEncoding"));
  Handle first = font.getKey("/FirstChar"), last = font.getKey("/LastChar");
  FontCodes out;
  out.own.emplace();
  if (!to_unicode.isStream()) {
    for (auto [code, character] : encoded_codes(font, encoding, *glyphs))
      if (!out.own->contains(character)) out.own->emplace(character, std::string(1, static_cast<char>(code)));
    if (out.own->empty()) return std::nullopt;
    return out;
  }
  const auto data_of_map = to_unicode.getStreamData(qpdf_dl_generalized);
  const std::string cmap(reinterpret_cast<const char*>(data_of_map->getBuffer()), data_of_map->getSize());
  for (const auto& [code, hex] : read_to_unicode_cmap(cmap)) {
    const auto cp = one_code_point(hex);
    if (!cp || *cp < 0x20 || out.own->contains(*cp)) continue;
    unsigned glyph = 0;
    std::string bytes;
    if (composite) {
      glyph = code;
      if (!gid_map.empty()) {
        if (2 * code + 1 >= gid_map.size()) continue;
        glyph =
            (static_cast<unsigned char>(gid_map[2 * code]) << 8) | static_cast<unsigned char>(gid_map[2 * code + 1]);
      }
      bytes = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
      const auto given = widths.find(code);
      const auto advance = glyphs->advance(glyph);
      if (!advance) continue;
      // A CID /W leaves to /DW can be given its width in a copy; one /W gives otherwise is the writer's.
      const bool owed = given == widths.end() && std::abs(dw - *advance) > kWidthSlack;
      if (!owed && std::abs((given != widths.end() ? given->second : dw) - *advance) > kWidthSlack) continue;
      if (owed && glyphs->draws(glyph, *cp == U' ' || *cp == 0xA0)) out.owed.emplace(code, *advance);
    } else {
      // A code past the widths the font gives would show at no width.
      if (code > 255 || !first.isInteger() || !last.isInteger() || code < first.getIntValue() ||
          code > last.getIntValue())
        continue;
      auto named = names.find(code);
      glyph = named != names.end() ? glyphs->glyph_named(named->second)
              : own_encoding       ? glyphs->glyph_of_code(code, *cp)
                                   : glyphs->glyph_of_character(*cp);
      bytes = std::string(1, static_cast<char>(code));
    }
    if (!glyphs->draws(glyph, *cp == U' ' || *cp == 0xA0)) continue;
    out.own->emplace(*cp, std::move(bytes));
  }
  if (out.own->empty()) return std::nullopt;
  return out;
}

// TeX's fonts space their words a third of their size apart: the word space where the line shows none.
constexpr double kWordSpace = 333;

}  // namespace

std::optional<FontCodes> font_codes_of(Handle font) {
  if (!font.isDictionary()) return std::nullopt;
  // A font program or map that does not read leaves the font to PDFium.
  try {
    if (auto own = embedded_codes(font)) return own;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  Handle subtype = font.getKey("/Subtype");
  if (!subtype.isNameAndEquals("/Type1") && !subtype.isNameAndEquals("/TrueType")) return std::nullopt;
  if (font.hasKey("/ToUnicode")) return std::nullopt;
  Handle descriptor = font.getKey("/FontDescriptor");
  if (descriptor.isDictionary()) {
    for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"})
      if (descriptor.hasKey(key)) return std::nullopt;
    // A symbolic font (flag 3) draws by its own encoding.
    Handle flags = descriptor.getKey("/Flags");
    if (flags.isInteger() && (flags.getIntValue() & 4) != 0) return std::nullopt;
  }
  Handle base = font.getKey("/BaseFont");
  const bool latin = base.isName() && standard_latin(base.getName());
  FontCodes out;
  Handle encoding = font.getKey("/Encoding");
  if (encoding.isNull()) {
    if (!latin) return std::nullopt;
    return out;
  }
  if (encoding.isName()) {
    auto e = encoding_named(encoding);
    if (!e) return std::nullopt;
    out.encoding = *e;
    return out;
  }
  if (!encoding.isDictionary()) return std::nullopt;
  Handle base_encoding = encoding.getKey("/BaseEncoding");
  if (base_encoding.isNull()) {
    if (!latin) return std::nullopt;
  } else {
    auto e = encoding_named(base_encoding);
    if (!e) return std::nullopt;
    out.encoding = *e;
  }
  Handle differences = encoding.getKey("/Differences");
  if (differences.isArray()) {
    long long code = -1;
    for (Handle item : differences.getArrayAsVector()) {
      if (item.isInteger()) {
        code = item.getIntValue();
      } else if (item.isName() && code >= 0) {
        if (code < 256) out.renamed.insert(static_cast<unsigned char>(code));
        ++code;
      } else {
        return std::nullopt;
      }
    }
  } else if (!differences.isNull()) {
    return std::nullopt;
  }
  return out;
}

std::optional<ShownCodes> encode_text(const FontCodes& font, std::string_view text) {
  if (font.own) {
    ShownCodes out{{std::string()}, kWordSpace};
    for (char32_t c : base::utf8_to_u32(text)) {
      if (auto it = font.own->find(c); it != font.own->end()) {
        out.runs.back() += it->second;
        if (it->second.size() == 2) {
          const unsigned cid =
              (static_cast<unsigned char>(it->second[0]) << 8) | static_cast<unsigned char>(it->second[1]);
          if (auto owed = font.owed.find(cid); owed != font.owed.end()) out.widths.insert(*owed);
        }
      } else if (base::is_white_space(c)) {
        // A run of white space makes one gap, as PDFium's own spaced writing of the words has it.
        if (!out.runs.back().empty()) out.runs.emplace_back();
      } else {
        return std::nullopt;
      }
    }
    if (out.runs.size() > 1 && out.runs.back().empty()) out.runs.pop_back();
    return out;
  }
  std::optional<std::string> codes;
  switch (font.encoding) {
    case FontCodes::Encoding::WinAnsi:
      codes = through_iconv("CP1252", "UTF-8", text);
      break;
    case FontCodes::Encoding::MacRoman:
      codes = through_iconv("MACINTOSH", "UTF-8", text);
      break;
    case FontCodes::Encoding::Standard:
      // Printable ASCII is Standard's but for its quotes, which are typographic there.
      codes = std::string(text);
      for (char c : *codes)
        if (c < 0x20 || c > 0x7e || c == '\'' || c == '`') return std::nullopt;
      break;
  }
  if (!codes) return std::nullopt;
  for (char c : *codes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || font.renamed.contains(u)) return std::nullopt;
  }
  return ShownCodes{{std::move(*codes)}};
}

}  // namespace quorvan::core
