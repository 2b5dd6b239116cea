#pragma once
// The character map ("cmap") of a TrueType/OpenType font: which code points it covers.
// Only format 4 and format 12 subtables count; every other format is ignored.

#include <cstdint>
#include <span>
#include <vector>

namespace quorvan::core {

// A set of code points, one bit per value up to U+10FFFF (136 KiB), so a range costs a few word
// writes and never one insertion per code. Codes past U+10FFFF are not stored, but adding one still
// makes the set non-empty: a map that only names such codes was read, it just covers no character.
class CodePointSet {
 public:
  static constexpr std::uint32_t kEnd = 0x110000;

  CodePointSet();
  void insert(std::uint32_t code);
  void insert_range(std::uint32_t first, std::uint32_t last);  // inclusive; nothing when last < first
  bool contains(std::uint32_t code) const;
  bool empty() const { return !gathered_; }
  // How many code points below U+110000 are present.
  std::uint64_t count() const;

 private:
  std::vector<std::uint64_t> words_;
  bool gathered_ = false;
};

// Work limit of one cmap reading: format 12 groups examined plus format 4 codes looked up through
// the glyph array. A sound font needs a small fraction; a crafted one (thousands of encoding records
// on distinct overlapping subtables) is cut off here instead of running for minutes.
inline constexpr std::uint64_t kCmapWorkLimit = std::uint64_t{1} << 22;

// The union of the codes of every format 4 and format 12 subtable named by the table's encoding
// records. Never fails; an unreadable table gives the empty set. `table` is borrowed for the call.
CodePointSet cmap_code_points(std::span<const std::uint8_t> table);

// The codes of one format 4 subtable; `sub` runs from the subtable's first byte to the cmap's end.
void read_cmap_format4(std::span<const std::uint8_t> sub, CodePointSet& out);

}  // namespace quorvan::core
