#pragma once
// Reading TrueType/OpenType font files (and collections, by their first face) without PDFium:
// the table directory, the character map and the naming table. Every bound is tested before a read.
// Nothing here takes a lock or keeps state; all byte arguments are borrowed for the call.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/io/positional_file.h"
#include "pdf-core/core_error.h"

namespace quorvan::core {

inline constexpr const char* kFontNoCmapText = "в шрифте нет таблицы знаков";
inline constexpr const char* kFontBadCmapText = "не удалось прочитать таблицу знаков шрифта";
// The I/O text of a positioned read that runs past the end of the file.
using base::kFileEndsEarlyText;

// Where a table lies in the font file.
struct FontTableRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// The table tagged `tag` (four bytes) of the file's first face, wholly inside `file`, or none.
std::optional<FontTableRange> find_font_table(std::span<const std::uint8_t> file, std::string_view tag);

// The characters of `text` (UTF-8) that the font's character map lacks, each once, in the order of
// their first appearance, concatenated as UTF-8; Unicode white space is never named. An empty answer
// means the font covers the text. Fails with `Malformed` kFontNoCmapText (no readable table
// directory or cmap table) or kFontBadCmapText (no character could be read from the cmap).
Result<std::string> missing_glyphs_in_font(std::span<const std::uint8_t> file, std::string_view text);

// The family name (UTF-8) from the bytes of a naming table, or none.
std::optional<std::string> font_family_name(std::span<const std::uint8_t> name_table);

// True when the cmap table covers А, я, Ё, ё, Щ and Ъ. An unreadable table gives false.
bool font_has_cyrillic(std::span<const std::uint8_t> cmap_table);

// Exactly `n` bytes of the open file `fd` from `offset` (positioned reads; the descriptor stays the
// caller's). A file that ends early or a failed read is `Io`.
Result<std::vector<std::uint8_t>> read_at(int fd, std::uint64_t offset, std::uint64_t n);

}  // namespace quorvan::core
