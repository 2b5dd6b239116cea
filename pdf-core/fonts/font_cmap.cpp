/*
 * Reads a font's cmap table into a bitset of the code points it maps to a glyph. The table walker
 * sends each subtable of format 4 or 12 to a reader, which puts single codes straight into the set
 * and ranges into a sink that sorts and merges them. The sink must be flushed before the set is
 * used, or its last ranges are missing. Offsets are checked against the bytes at hand, and one
 * work counter, shared by the subtables of a table, bounds the time spent.
 */
#include "pdf-core/fonts/font_cmap.h"

#include <algorithm>
#include <set>

#include "base/bytes/big_endian.h"

namespace quorvan::core {

namespace {

using base::be16;
using base::be32;

// Subtracting after the first test avoids the overflow that at + len could have.
bool fits(std::span<const std::uint8_t> b, std::uint64_t at, std::uint64_t len) {
  return at <= b.size() && len <= b.size() - at;
}

struct Range {
  std::uint32_t first;
  std::uint32_t last;
};

// Collects ranges and writes them merged, so that a million overlapping groups over the whole code
// space cost a sort, not a million passes over the bitset.
class RangeSink {
 public:
  explicit RangeSink(CodePointSet& set) : set_(set) {}

  void add(std::uint32_t first, std::uint32_t last) {
    pending_.push_back({first, last});
    if (pending_.size() >= kBatch) flush();
  }

  // Sorted by start, each range either extends the current one or closes it: 10-20, 21-30 and
  // 40-50 become 10-30 and 40-50.
  void flush() {
    if (pending_.empty()) return;
    std::sort(pending_.begin(), pending_.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
    Range cur = pending_.front();
    for (std::size_t i = 1; i < pending_.size(); ++i) {
      const Range& r = pending_[i];
      // Touching ranges join too. The sum is 64-bit because a last of 0xFFFFFFFF plus 1 would wrap
      // to 0.
      if (std::uint64_t{r.first} <= std::uint64_t{cur.last} + 1) {
        cur.last = std::max(cur.last, r.last);
      } else {
        set_.insert_range(cur.first, cur.last);
        cur = r;
      }
    }
    set_.insert_range(cur.first, cur.last);
    pending_.clear();
  }

 private:
  static constexpr std::size_t kBatch = 1 << 16;
  CodePointSet& set_;
  std::vector<Range> pending_;
};

struct Reader {
  CodePointSet& set;
  RangeSink ranges;
  std::uint64_t work = 0;

  explicit Reader(CodePointSet& s) : set(s), ranges(s) {}
  bool spent() const { return work >= kCmapWorkLimit; }

  void format4(std::span<const std::uint8_t> sub) {
    const std::uint64_t a = sub.size();
    // The doubled segment count occupies bytes 6 and 7.
    if (a < 8) return;
    const std::uint64_t n = be16(sub, 6) / 2;
    const std::uint64_t d = 2 * n;
    for (std::uint64_t i = 0; i < n && !spent(); ++i) {
      // Four parallel arrays of n 16-bit values, with 2 bytes of padding after the first. For n =
      // 2 they start at 14, 20, 24 and 28.
      const std::uint64_t end_at = 14 + 2 * i;
      const std::uint64_t start_at = 16 + d + 2 * i;
      const std::uint64_t delta_at = 16 + 2 * d + 2 * i;
      const std::uint64_t range_at = 16 + 3 * d + 2 * i;
      if (!fits(sub, end_at, 2) || !fits(sub, start_at, 2) || !fits(sub, delta_at, 2) || !fits(sub, range_at, 2)) {
        continue;
      }
      const std::uint32_t end = be16(sub, end_at);
      const std::uint32_t start = be16(sub, start_at);
      const std::uint32_t delta = be16(sub, delta_at);
      const std::uint32_t range_offset = be16(sub, range_at);
      ++work;
      // A segment of 0xFFFF alone is the format's end mark, not a character.
      if (start > end || (start == 0xFFFF && end == 0xFFFF)) continue;
      if (range_offset == 0) {
        // Only the one code that maps to glyph 0 drops out of the segment.
        const std::uint32_t hole = (0x10000 - delta) & 0xFFFF;
        if (hole < start || hole > end) {
          ranges.add(start, end);
        } else {
          // The two tests keep a hole at either edge from making an empty or wrapped range.
          if (hole > start) ranges.add(start, hole - 1);
          if (hole < end) ranges.add(hole + 1, end);
        }
        continue;
      }
      for (std::uint32_t c = start; c <= end && !spent(); ++c) {
        ++work;
        // The format counts the range offset from the position of the offset value itself, so
        // range_at is part of the sum.
        const std::uint64_t entry = range_at + range_offset + 2 * std::uint64_t{c - start};
        if (!fits(sub, entry, 2)) break;  // every later entry lies further out
        const std::uint32_t g = be16(sub, entry);
        // An entry of 0 means no glyph whatever the delta; a nonzero one can still wrap to glyph 0
        // once the delta is added.
        if (g != 0 && ((g + delta) & 0xFFFF) != 0) set.insert(c);
      }
    }
  }

  void format12(std::span<const std::uint8_t> sub) {
    // The group count sits at bytes 12 to 15, so the caller must pass at least 16 bytes.
    const std::uint64_t groups = std::min<std::uint64_t>(be32(sub, 12), 1'000'000);
    for (std::uint64_t j = 0; j < groups && !spent(); ++j) {
      // Covers the group's two codes only; its start glyph is not read.
      if (24 + 12 * j > sub.size()) break;
      ++work;
      const std::uint32_t start = be32(sub, 16 + 12 * j);
      const std::uint32_t end = be32(sub, 20 + 12 * j);
      if (end < start || end - start >= CodePointSet::kEnd) continue;
      ranges.add(start, end);
    }
  }
};

}  // namespace

CodePointSet::CodePointSet() : words_(kEnd / 64, 0) {}

void CodePointSet::insert(std::uint32_t code) {
  // Set even for a code past kEnd, which leaves no bit, so it may be true while count() is 0.
  gathered_ = true;
  if (code < kEnd) words_[code / 64] |= std::uint64_t{1} << (code % 64);
}

void CodePointSet::insert_range(std::uint32_t first, std::uint32_t last) {
  if (last < first) return;
  gathered_ = true;
  if (first >= kEnd) return;
  last = std::min(last, kEnd - 1);
  const std::uint32_t w0 = first / 64;
  const std::uint32_t w1 = last / 64;
  // For 70 to 130, head keeps bits 6 and up of word 1 (70-127) and tail keeps bits 0 to 2 of word
  // 2 (128-130).
  const std::uint64_t head = ~std::uint64_t{0} << (first % 64);
  const std::uint64_t tail = ~std::uint64_t{0} >> (63 - last % 64);
  if (w0 == w1) {
    words_[w0] |= head & tail;
    return;
  }
  words_[w0] |= head;
  for (std::uint32_t w = w0 + 1; w < w1; ++w) words_[w] = ~std::uint64_t{0};
  words_[w1] |= tail;
}

bool CodePointSet::contains(std::uint32_t code) const {
  return code < kEnd && (words_[code / 64] >> (code % 64) & 1) != 0;
}

std::uint64_t CodePointSet::count() const {
  std::uint64_t n = 0;
  for (std::uint64_t w : words_) n += static_cast<std::uint64_t>(__builtin_popcountll(w));
  return n;
}

void read_cmap_format4(std::span<const std::uint8_t> sub, CodePointSet& out) {
  Reader r(out);
  r.format4(sub);
  r.ranges.flush();
}

// The result is the union over the subtables read, whatever platform their records name. A table
// too short for its header gives an empty set, and other formats add nothing.
CodePointSet cmap_code_points(std::span<const std::uint8_t> table) {
  CodePointSet set;
  const std::uint64_t c = table.size();
  if (c < 4) return set;
  const std::uint64_t records = be16(table, 2);
  Reader r(set);
  // Two records naming one subtable give the same codes; it is read once.
  std::set<std::uint32_t> read;
  for (std::uint64_t k = 0; k < records && !r.spent(); ++k) {
    // Record k ends at byte 12 + 8k; once one is cut off, the later ones are too.
    if (12 + 8 * k > c) break;
    const std::uint32_t s = be32(table, 8 + 8 * k);
    // Testing s > c first keeps c - s from wrapping; the 2 bytes are the format number.
    if (s > c || c - s < 2) continue;
    if (!read.insert(s).second) continue;
    const auto sub = table.subspan(s);
    const std::uint16_t format = be16(sub, 0);
    if (format == 4) {
      r.format4(sub);
    } else if (format == 12 && sub.size() >= 16) {
      r.format12(sub);
    }
  }
  r.ranges.flush();
  return set;
}

}  // namespace quorvan::core
