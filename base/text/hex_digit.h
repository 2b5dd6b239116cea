#pragma once
// Hexadecimal digits, read for the readers of escaped text (PDF strings and names, JSON's \u, URL escapes) and
// written for its writers (escapes, hexadecimal strings, file names).

#include <cstdint>
#include <string>

namespace quorvan::base {

// The digit's value, 0 to 15; -1 for any other character.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class HexCase { Lower, Upper };

// The digit of the low four bits of `value`.
constexpr char hex_digit(std::uint64_t value, HexCase letters = HexCase::Lower) {
  return (letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 15];
}

// A byte's two digits, the high one first.
inline void append_hex_byte(std::string& out, unsigned char byte, HexCase letters = HexCase::Lower) {
  out += hex_digit(byte >> 4, letters);
  out += hex_digit(byte, letters);
}

// The low `count` digits of `value`, the highest first ("00ff" for 255 in four); zeros past the sixteenth.
inline std::string hex_digits(std::uint64_t value, unsigned count, HexCase letters = HexCase::Lower) {
  std::string out(count, '0');
  for (unsigned i = 0; i < count && i < 16; ++i) out[count - 1 - i] = hex_digit(value >> (4 * i), letters);
  return out;
}

}  // namespace quorvan::base
