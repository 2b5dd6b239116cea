#include "pdf-core/editing/font_codes.h"

#include <iconv.h>

#include "base/text/unicode.h"
#include "pdf-core/fonts/program_glyphs.h"
#include "pdf-core/fonts/to_unicode_cmap.h"

#include <array>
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

// `text` in the character set `set` of iconv, one byte a character; none when a character has no byte.
std::optional<std::string> through_iconv(const char* set, std::string_view text) {
  iconv_t cd = iconv_open(set, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(text), out(text.size() + 1, '\0');
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size(), room = out.size();
  const std::size_t done = iconv(cd, &from, &left, &to, &room);
  iconv_close(cd);
  // A character without a byte fails (EILSEQ); one transliterated or replaced counts as failed too.
  if (done == static_cast<std::size_t>(-1) || done != 0 || left != 0) return std::nullopt;
  out.resize(out.size() - room);
  return out;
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

// The codes of an embedded font read by its /ToUnicode, each kept only where the program draws its glyph.
std::optional<FontCodes> embedded_codes(Handle font) {
  Handle subtype = font.getKey("/Subtype");
  const bool composite = subtype.isNameAndEquals("/Type0");
  if (!composite && !subtype.isNameAndEquals("/Type1") && !subtype.isNameAndEquals("/TrueType")) return std::nullopt;
  Handle to_unicode = font.getKey("/ToUnicode");
  if (!to_unicode.isStream()) return std::nullopt;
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
  const auto names = differences_of(encoding);
  const bool own_encoding = encoding.isNull() || (encoding.isDictionary() && !encoding.hasKey("/BaseEncoding"));
  Handle first = font.getKey("/FirstChar"), last = font.getKey("/LastChar");
  FontCodes out;
  out.own.emplace();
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

// TeX's fonts space their words a third of their size apart.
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
      } else if (c == U' ') {
        out.runs.emplace_back();
      } else {
        return std::nullopt;
      }
    }
    return out;
  }
  std::optional<std::string> codes;
  switch (font.encoding) {
    case FontCodes::Encoding::WinAnsi:
      codes = through_iconv("CP1252", text);
      break;
    case FontCodes::Encoding::MacRoman:
      codes = through_iconv("MACINTOSH", text);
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
