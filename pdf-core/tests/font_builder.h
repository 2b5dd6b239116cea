/*
 * Builds font files in memory, byte by byte and big-endian, so that tests can state exactly what a
 * font holds. Character maps and name strings are made first, wrapped as tables, and then laid out
 * by `sfnt` or `ttc`, which work out the offsets; `font` runs that whole chain. Counts, lengths
 * and offsets follow from the input, but the values themselves go in as given, so a test can also
 * describe a map that breaks the format.
 */
#pragma once
// Tiny TrueType pieces written by the font tests: table directories, cmap and name tables.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::core::testfont {

using Bytes = std::vector<std::uint8_t>;

// Keeps the low 16 bits only: 0x12345 is appended as 23 45.
inline void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}

// Overwrites four bytes in place and never grows the buffer, so `at + 3` must lie inside it.
inline void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}

struct Table {
  // Exactly four characters: `sfnt` copies the tag unpadded, and another length would shift the
  // fields after it.
  std::string tag;
  Bytes data;
};

// An offset table, its records and the tables, each table starting `base` bytes further on (for a
// face placed inside a collection).
inline Bytes sfnt(const std::vector<Table>& tables, std::uint32_t base = 0) {
  Bytes out;
  put32(out, 0x00010000);
  put16(out, static_cast<std::uint32_t>(tables.size()));
  put16(out, 0), put16(out, 0), put16(out, 0);
  // The tables start after a 12-byte header and 16 bytes per record, so at 44 for two tables.
  std::uint32_t at = static_cast<std::uint32_t>(12 + 16 * tables.size());
  for (const auto& t : tables) {
    out.insert(out.end(), t.tag.begin(), t.tag.end());
    // The checksum is left at 0.
    put32(out, 0);
    put32(out, base + at);
    put32(out, static_cast<std::uint32_t>(t.data.size()));
    // The record keeps the true length while the next offset is rounded up to 4, so a 5-byte table
    // takes 8. This must match the padding written below.
    at += static_cast<std::uint32_t>((t.data.size() + 3) & ~std::size_t{3});
  }
  for (const auto& t : tables) {
    out.insert(out.end(), t.data.begin(), t.data.end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

// A collection with one face.
inline Bytes ttc(const std::vector<Table>& tables) {
  Bytes out = {'t', 't', 'c', 'f'};
  put32(out, 0x00010000);
  put32(out, 1);
  // The header is 16 bytes long, so the face starts there; its table offsets count from the start
  // of the file, hence the same 16 as `base`.
  put32(out, 16);
  Bytes face = sfnt(tables, 16);
  out.insert(out.end(), face.begin(), face.end());
  return out;
}

// With a glyph list, each code from `start` to `end` needs an entry. Entry 0 means no glyph;
// others have `delta` added modulo 65536, so delta 2 turns {5, 0, 0xFFFE} into 7, none and 0.
struct Segment {
  std::uint16_t start;
  std::uint16_t end;
  std::uint16_t delta = 0;
  std::vector<std::uint16_t> glyphs = {};  // non-empty: looked up through the glyph array
};

// A format 4 subtable; segments whose glyph list is empty use the delta alone.
inline Bytes format4(const std::vector<Segment>& segs) {
  const std::uint32_t n = static_cast<std::uint32_t>(segs.size());
  // Twice the segment count, which is also the byte length of each of the four arrays below.
  const std::uint32_t d = 2 * n;
  Bytes b;
  put16(b, 4), put16(b, 0), put16(b, 0), put16(b, d);
  put16(b, 0), put16(b, 0), put16(b, 0);
  for (const auto& s : segs) put16(b, s.end);
  put16(b, 0);
  for (const auto& s : segs) put16(b, s.start);
  for (const auto& s : segs) put16(b, s.delta);
  // Where the glyph array begins: 14 header bytes, 2 of padding after the end codes, and four
  // arrays of `d` bytes.
  std::uint32_t glyph_at = 16 + 4 * d;
  Bytes glyphs;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (segs[i].glyphs.empty()) {
      put16(b, 0);
      continue;
    }
    // The offset counts from its own position, 16 + 3d + 2i. With two segments and the first one
    // listed, that is 32 - 28 = 4.
    put16(b, glyph_at + static_cast<std::uint32_t>(glyphs.size()) - (16 + 3 * d + 2 * i));
    for (auto g : segs[i].glyphs) put16(glyphs, g);
  }
  b.insert(b.end(), glyphs.begin(), glyphs.end());
  const std::uint32_t len = static_cast<std::uint32_t>(b.size());
  // The length is known only now, so it replaces the zero written above; it has 16 bits, so the
  // subtable must stay below 65536 bytes.
  b[2] = static_cast<std::uint8_t>(len >> 8), b[3] = static_cast<std::uint8_t>(len);
  return b;
}

// Segments covering [first, last] ranges, every code on a glyph of its own, plus the closing one.
inline Bytes format4_ranges(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& ranges) {
  std::vector<Segment> segs;
  std::uint16_t next_glyph = 1;
  for (auto [a, b] : ranges) {
    // The delta wraps modulo 65536: for a first range at 0x20 it is 0xFFE1, and 0x20 + 0xFFE1
    // gives glyph 1.
    segs.push_back({a, b, static_cast<std::uint16_t>(next_glyph - a)});
    next_glyph = static_cast<std::uint16_t>(next_glyph + (b - a + 1));
  }
  // 0xFFFF + 1 wraps to glyph 0, so the closing segment maps no character.
  segs.push_back({0xFFFF, 0xFFFF, 1});
  return format4(segs);
}

struct Group {
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t glyph = 1;
};

// `claimed` replaces the group count in the header alone, to declare more or fewer groups than are
// held; a negative value writes the real count.
inline Bytes format12(const std::vector<Group>& groups, std::int64_t claimed = -1) {
  Bytes b;
  b.reserve(16 + 12 * groups.size());
  put16(b, 12), put16(b, 0);
  put32(b, static_cast<std::uint32_t>(16 + 12 * groups.size()));
  put32(b, 0);
  put32(b, claimed >= 0 ? static_cast<std::uint32_t>(claimed) : static_cast<std::uint32_t>(groups.size()));
  for (const auto& g : groups) put32(b, g.start), put32(b, g.end), put32(b, g.glyph);
  return b;
}

// A cmap table with one encoding record per subtable.
inline Bytes cmap(const std::vector<Bytes>& subtables) {
  Bytes b;
  put16(b, 0);
  put16(b, static_cast<std::uint32_t>(subtables.size()));
  std::uint32_t at = static_cast<std::uint32_t>(4 + 8 * subtables.size());
  for (const auto& s : subtables) {
    // Each record is platform 3, encoding 1, whatever the subtable's format; offsets count from
    // the start of the cmap table.
    put16(b, 3), put16(b, 1), put32(b, at);
    at += static_cast<std::uint32_t>(s.size());
  }
  for (const auto& s : subtables) b.insert(b.end(), s.begin(), s.end());
  return b;
}

struct NameRecord {
  std::uint16_t platform;
  std::uint16_t encoding;
  std::uint16_t name_id;
  // Already encoded as the platform requires; `name_table` copies it unchanged.
  Bytes text;
};

// Code units are written one by one without pairing checks, so a surrogate pair becomes four
// bytes.
inline Bytes utf16be(std::u16string_view s) {
  Bytes b;
  for (char16_t c : s) put16(b, c);
  return b;
}

inline Bytes name_table(const std::vector<NameRecord>& records) {
  Bytes b;
  put16(b, 0);
  put16(b, static_cast<std::uint32_t>(records.size()));
  put16(b, static_cast<std::uint32_t>(6 + 12 * records.size()));
  Bytes storage;
  for (const auto& r : records) {
    put16(b, r.platform), put16(b, r.encoding), put16(b, 0x409), put16(b, r.name_id);
    put16(b, static_cast<std::uint32_t>(r.text.size()));
    // String offsets count from the start of the storage, which follows the 6-byte header and 12
    // bytes per record.
    put16(b, static_cast<std::uint32_t>(storage.size()));
    storage.insert(storage.end(), r.text.begin(), r.text.end());
  }
  b.insert(b.end(), storage.begin(), storage.end());
  return b;
}

inline Bytes family(std::u16string_view name) { return name_table({{3, 1, 1, utf16be(name)}}); }

// A whole font: a family name and a format 4 map over the given ranges.
inline Bytes font(std::u16string_view name, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& ranges) {
  return sfnt({{"cmap", cmap({format4_ranges(ranges)})}, {"name", family(name)}});
}

inline const std::vector<std::pair<std::uint16_t, std::uint16_t>> kLatin = {{0x20, 0x7E}};
// Ranges stay in ascending order, as format 4 wants its segments sorted by end code.
inline const std::vector<std::pair<std::uint16_t, std::uint16_t>> kLatinCyrillic = {{0x20, 0x7E}, {0x400, 0x4FF}};

}  // namespace quorvan::core::testfont
