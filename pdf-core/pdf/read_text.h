#pragma once
// Texts that PDFium hands out into a caller's buffer, read the length-first way.

#include <optional>
#include <string>
#include <vector>

#include "base/text/unicode.h"

namespace quorvan::core::pdf {

// Larger answers from PDFium are taken as unreadable rather than allocated.
inline constexpr unsigned long kMaxPdfiumTextBytes = 1ul << 26;

// The bytes of a two-step PDFium answer: `call(buffer, length)` answers the byte length it needs (buffer
// null on the first call). Absent when PDFium gives nothing, more than the cap, or more the second time
// than it asked for the first; otherwise the bytes the second call gave.
template <class Byte, class Call>
std::optional<std::vector<Byte>> read_length_first(Call call) {
  const auto need = static_cast<unsigned long>(call(nullptr, 0));
  if (need == 0 || need > kMaxPdfiumTextBytes) return std::nullopt;
  std::vector<Byte> buf(need);
  const auto got = static_cast<unsigned long>(call(buf.data(), need));
  if (got == 0 || got > need) return std::nullopt;
  buf.resize(got);
  return buf;
}

// A UTF-16LE text read the length-first way.
template <class Call>
std::optional<std::string> read_utf16(Call call) {
  auto buf = read_length_first<unsigned char>(call);
  if (!buf) return std::nullopt;
  return base::decode_utf16le(buf->data(), buf->size());
}

}  // namespace quorvan::core::pdf
