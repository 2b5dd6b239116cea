#include "pdf-core/editing/font_codes.h"

#include <iconv.h>

#include <array>
#include <cerrno>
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

}  // namespace

std::optional<FontCodes> font_codes_of(Handle font) {
  if (!font.isDictionary()) return std::nullopt;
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

std::optional<std::string> encode_text(const FontCodes& font, std::string_view text) {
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
  return codes;
}

}  // namespace quorvan::core
