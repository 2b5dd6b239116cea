#pragma once
// Font files cut to the glyphs a document shows, through HarfBuzz's subsetter, and the names and keys
// that go with them. Nothing here takes a lock or calls PDFium; byte arguments are borrowed for the call.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace quorvan::core {

// `file` (TrueType or OpenType, a collection by its first face) with only `glyphs` (and glyph 0) left,
// every glyph keeping its number, so that a PDF font that addresses glyphs by number (CIDToGIDMap
// /Identity) draws as before. The layout tables go: a PDF shows glyphs by number and never shapes. None
// when HarfBuzz cannot read or cut the file.
std::optional<std::string> subset_font_file(std::span<const std::uint8_t> file, const std::set<std::uint32_t>& glyphs);

// Six capital letters for the name of a subset ("ABCDEF" of "ABCDEF+DejaVuSans"), from the glyphs and the
// font's name, so that two different subsets of one font are named apart and the same one alike.
std::string subset_tag(const std::set<std::uint32_t>& glyphs, std::string_view font_name);

// `name` with a subset tag in front; an old tag ("XXXXXX+") is replaced.
std::string subset_font_name(std::string_view tag, std::string_view name);

// The SHA-256 of a font file (32 bytes): how a saved font stream is known for a file loaded before.
std::string font_file_digest(std::span<const std::uint8_t> file);

}  // namespace quorvan::core
