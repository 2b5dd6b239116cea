#pragma once
// Texts that PDFium hands out into a caller's buffer, read the length-first way.

#include <optional>
#include <string>
#include <vector>

#include "base/text/unicode.h"

namespace quorvan::core::pdf {

// Reads a PDFium text the usual two-step way: `call(buffer, buffer_bytes)` answers the byte length it
// needs (buffer null on the first call).
template <class Call>
std::optional<std::string> read_utf16(Call call) {
  unsigned long need = call(nullptr, 0);
  if (need == 0 || need > (1ul << 30)) return std::nullopt;
  std::vector<unsigned char> buf(need);
  unsigned long got = call(buf.data(), need);
  if (got == 0 || got > need) return std::nullopt;
  return base::decode_utf16le(buf.data(), got);
}

}  // namespace quorvan::core::pdf
