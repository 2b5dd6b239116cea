/*
 * Converts between UTF-8 and code points and tests for white space. One strict decoder serves both
 * the validity check, which stops at its first refusal, and the lossy decoding, which replaces a
 * byte and goes on. Trimming builds on the lossy decoding and on the encoder to turn characters
 * back into byte counts.
 */
#include "pdf-core/font_text.h"

#include <cstdint>

namespace quorvan::core {

namespace {

// Decodes one sequence at `text[i]`; on success sets `c` and `len`.
bool decode_one(std::string_view text, std::size_t i, char32_t& c, std::size_t& len) {
  // The cast keeps bytes from 0x80 up from becoming negative where char is signed.
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    c = b0;
    len = 1;
    return true;
  }
  std::size_t need;
  // The smallest value this length may carry; C0 80 decodes to 0, below 0x80, and is refused as
  // overlong.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    need = 1, min = 0x80, c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2, min = 0x800, c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3, min = 0x10000, c = b0 & 0x07;
  } else {
    return false;
  }
  // Needs the lead byte and `need` more: two bytes left are too few for need = 2.
  if (text.size() - i <= need) return false;
  for (std::size_t k = 1; k <= need; ++k) {
    const std::uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) return false;
    // E2 82 AC goes 0x2, 0x82, 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  len = need + 1;
  return true;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    std::size_t len;
    if (!decode_one(text, i, c, len)) return false;
    i += len;
  }
  return true;
}

std::u32string decode_utf8_lossy(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    std::size_t len;
    if (decode_one(text, i, c, len)) {
      out += c;
      i += len;
    } else {
      out += U'\uFFFD';
      // Only one byte is passed over, so E2 82 41 gives two U+FFFD and then the intact 'A'.
      ++i;
    }
  }
  return out;
}

// The result is a view into `text`, so it lives no longer than the caller's bytes. For U+00A0,
// 'a', space (4 bytes) front is 2 and back is 1, leaving the one byte of 'a'.
std::string_view trim_unicode_white_space(std::string_view text) {
  std::u32string chars = decode_utf8_lossy(text);
  std::size_t front = 0;  // bytes
  std::size_t k = 0;
  for (; k < chars.size() && is_unicode_white_space(chars[k]); ++k) {
    std::string enc;
    append_utf8(enc, chars[k]);
    front += enc.size();
  }
  std::size_t back = 0;
  // Stopping at k keeps all-white text from being counted from both ends; back stays 0 and the
  // result is empty.
  for (std::size_t j = chars.size(); j > k && is_unicode_white_space(chars[j - 1]); --j) {
    std::string enc;
    append_utf8(enc, chars[j - 1]);
    back += enc.size();
  }
  return text.substr(front, text.size() - front - back);
}

}  // namespace quorvan::core
