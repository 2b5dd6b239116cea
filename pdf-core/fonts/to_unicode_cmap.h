#pragma once
// The ToUnicode map of a composite font with two-byte codes: written from code -> text pairs, and read
// back (bfchar and bfrange entries) so that a cut font keeps the text of the codes it still shows.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace quorvan::core {

// Code to its text as UTF-16BE hex digits ("0041", "D83DDE00").
using CodeTexts = std::map<std::uint32_t, std::string>;

// Four hexadecimal digits of the low 16 bits of `v`: a two-byte code or one UTF-16 code unit.
std::string hex4(std::uint32_t v);

// UTF-16BE hex digits of one code point.
std::string utf16_hex(std::uint32_t code_point);

// A CMap stream's text with one bfchar entry per code, a hundred to a block, over <0000>..<FFFF>.
std::string to_unicode_cmap(const CodeTexts& texts);

// The entries of a CMap stream's text. Codes past two bytes and entries that do not parse are passed
// over; a range with one destination counts up its last code unit, as readers do.
CodeTexts read_to_unicode_cmap(std::string_view cmap);

}  // namespace quorvan::core
