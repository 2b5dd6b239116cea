/*
 * Converts between UTF-8, UTF-16 and code points. The readers of UTF-8 all step through next_cp,
 * which reports a bad sequence and moves on by one byte, so they agree on what is valid; the
 * writers of UTF-8 all go through append_utf8. UTF-16 input is stricter: one bad unit rejects the
 * whole text, where bad UTF-8 is replaced by U+FFFD.
 */
#include "base/text/unicode.h"

namespace quorvan::base {

void append_utf8(std::string& out, char32_t cp) {
  // Surrogates and values past U+10FFFF have no UTF-8 form, so the output stays valid whatever
  // comes in.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::optional<std::string> decode_utf16le(const unsigned char* b, std::size_t len) {
  if (len % 2 != 0) return std::nullopt;
  std::u32string cps;
  cps.reserve(len / 2);
  for (std::size_t i = 0; i < len; i += 2) {
    char32_t u = b[i] | (b[i + 1] << 8);
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A high surrogate in the last unit has no partner to read.
      if (i + 3 >= len) return std::nullopt;
      char32_t lo = b[i + 2] | (b[i + 3] << 8);
      if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
      // Each half gives ten bits: D83D DE00 is 0x10000 + 0xF400 + 0x200, U+1F600.
      cps.push_back(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      cps.push_back(u);
    }
  }
  while (!cps.empty() && cps.back() == 0) cps.pop_back();
  if (cps.empty()) return std::nullopt;
  return u32_to_utf8(cps);
}

namespace {

// Next code point of UTF-8 at i, or U+FFFD (advancing one byte) for an invalid sequence.
char32_t next_cp(std::string_view s, std::size_t& i, bool& valid) {
  auto c = static_cast<unsigned char>(s[i]);
  valid = true;
  if (c < 0x80) {
    ++i;
    return c;
  }
  int n = 0;
  char32_t cp = 0, min = 0;
  if ((c & 0xE0) == 0xC0)
    n = 1, cp = c & 0x1F, min = 0x80;
  else if ((c & 0xF0) == 0xE0)
    n = 2, cp = c & 0x0F, min = 0x800;
  else if ((c & 0xF8) == 0xF0)
    n = 3, cp = c & 0x07, min = 0x10000;
  else {
    valid = false;
    ++i;
    return 0xFFFD;
  }
  // The sequence is cut off by the end of the text. Only the lead byte is consumed, so a final E2
  // 82 yields two U+FFFD.
  if (i + n >= s.size()) {
    valid = false;
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= n; ++k) {
    auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) {
      valid = false;
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // The lower bound rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
  // reach.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    valid = false;
    ++i;
    return 0xFFFD;
  }
  i += n + 1;
  return cp;
}

}  // namespace

std::u32string utf8_to_u32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  bool valid;
  while (i < s.size()) out.push_back(next_cp(s, i, valid));
  return out;
}

std::string u32_to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

std::u16string encode_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size() + 1);
  for (char32_t cp : utf8_to_u32(utf8)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;  // u16string keeps a terminating NUL past size()
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  bool valid = true;
  while (i < s.size()) {
    next_cp(s, i, valid);
    // Tests the flag and not the code point, since a U+FFFD properly encoded in the input is
    // valid.
    if (!valid) return false;
  }
  return true;
}

// The result is a view into `text`, so the caller must keep those bytes alive. White space is
// measured by encoding it again: U+00A0 followed by a space takes three bytes off the front.
std::string_view trim_white_space(std::string_view text) {
  std::u32string chars = utf8_to_u32(text);
  std::size_t front = 0;  // bytes
  std::size_t k = 0;
  for (; k < chars.size() && is_white_space(chars[k]); ++k) {
    std::string enc;
    append_utf8(enc, chars[k]);
    front += enc.size();
  }
  std::size_t back = 0;
  // Stopping at k keeps all-blank text from being counted from both ends; it gives an empty view.
  for (std::size_t j = chars.size(); j > k && is_white_space(chars[j - 1]); --j) {
    std::string enc;
    append_utf8(enc, chars[j - 1]);
    back += enc.size();
  }
  return text.substr(front, text.size() - front - back);
}

std::string to_display_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  // The flag goes unread, as the replacement is already in the returned code point. The output can
  // outgrow the input: one bad byte becomes three.
  bool valid;
  while (i < bytes.size()) append_utf8(out, next_cp(bytes, i, valid));
  return out;
}

}  // namespace quorvan::base
