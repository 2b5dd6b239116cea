#include "pdf-core/fonts/font_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "pdf-core/fonts/font_cmap.h"
#include "pdf-core/tests/font_builder.h"

namespace quorvan::core {
namespace {

using namespace testfont;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

Bytes read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::span<const std::uint8_t> table_of(const Bytes& file, const char* tag) {
  auto r = find_font_table(file, tag);
  if (!r) return {};
  return std::span<const std::uint8_t>(file).subspan(r->offset, r->length);
}

std::string missing(const Bytes& file, std::string_view text) {
  auto r = missing_glyphs_in_font(file, text);
  return r ? *r : "error: " + r.error().text;
}

std::string bad(const char* text) { return std::string("error: ") + text; }

TEST(FontFile, DejaVuSansFamilyAndCoverage) {
  if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const Bytes file = read_file(kDejaVuSans);
  EXPECT_EQ(font_family_name(table_of(file, "name")), "DejaVu Sans");
  EXPECT_TRUE(font_has_cyrillic(table_of(file, "cmap")));
  EXPECT_EQ(missing(file, "Съешь же ещё этих мягких французских булок, Ёж! Quick fox"), "");
  // CJK is beyond DejaVu Sans; each missing ideograph is named once.
  EXPECT_EQ(missing(file, "Шрифт 中文 中"), "中文");
}

TEST(FontFile, MissingGlyphsOfCraftedFonts) {
  const Bytes latin = font(u"Latin Only", kLatin);
  const Bytes cyr = font(u"Both", kLatinCyrillic);
  // A font whose map holds only the closing segment and U+0041.
  const Bytes one = font(u"One", {{0x41, 0x41}});
  const Bytes collection = ttc({{"cmap", cmap({format4_ranges(kLatin)})}, {"name", family(u"Coll")}});
  struct Case {
    const char* label;
    const Bytes& file;
    std::string text;
    std::string want;
  } cases[] = {
      {"covered", latin, "Hello, world!", ""},
      {"repeats once, in order", latin, "аабаб", "аб"},
      {"mixed", latin, "Жук ok Ж", "Жук"},
      {"white space never named", one, " \t\r\n\v\f\u00A0\u2003\u3000\u0085", ""},
      {"astral character", latin, "a😀b😀", "😀"},
      {"cyrillic covered", cyr, "Ёлка и ЩЪ", ""},
      {"collection uses its first face", collection, "abc Я", "Я"},
  };
  for (const auto& c : cases) EXPECT_EQ(missing(c.file, c.text), c.want) << c.label;
}

TEST(FontFile, MalformedFilesAnswerTheirError) {
  const Bytes good = font(u"F", kLatin);
  Bytes ttc15 = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  Bytes ttc_past_end = ttc({{"cmap", cmap({format4_ranges(kLatin)})}});
  set32(ttc_past_end, 12, 0xFFFFFFF0);                                                // first face far beyond the file
  Bytes face_edge = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 14, 0, 0};  // F + 6 > L
  Bytes no_cmap = sfnt({{"name", family(u"F")}});
  Bytes cmap_outside = good;
  set32(cmap_outside, 12 + 8, 0xFFFFFF00);  // offset of the first record's table
  Bytes cmap_too_long = good;
  set32(cmap_too_long, 12 + 12, 0xFFFFFFFF);
  Bytes huge_count = good;  // claims 65535 tables but holds two records
  huge_count[4] = 0xFF, huge_count[5] = 0xFF;
  Bytes record_cut = sfnt({{"cmap", {}}});
  record_cut.resize(12 + 8);  // tag present, offset and length cut off
  Bytes only_format6;
  {
    Bytes f6;
    put16(f6, 6), put16(f6, 12), put16(f6, 0), put16(f6, 0x41), put16(f6, 1), put16(f6, 5);
    only_format6 = sfnt({{"cmap", cmap({f6})}});
  }
  Bytes short_cmap = sfnt({{"cmap", {0, 0, 0}}});
  Bytes no_records = sfnt({{"cmap", {0, 0, 0, 0}}});
  Bytes glyph_zero =
      sfnt({{"cmap", cmap({format4({{0x41, 0x5A, 0, std::vector<std::uint16_t>(26, 0)}, {0xFFFF, 0xFFFF, 1}})})}});
  Bytes subtable_past_end = sfnt({{"cmap", {0, 0, 0, 1, 0, 3, 0, 1, 0, 0, 0, 0xFF}}});
  Bytes span_too_wide = sfnt({{"cmap", cmap({format12({{0, 0x110000}})})}});
  struct Case {
    const char* label;
    Bytes file;
    std::string want;
  } cases[] = {
      {"empty", {}, bad(kFontNoCmapText)},
      {"three bytes", {0, 1, 0}, bad(kFontNoCmapText)},
      {"collection of 15 bytes", ttc15, bad(kFontNoCmapText)},
      {"collection's first face past the end", ttc_past_end, bad(kFontNoCmapText)},
      {"face offset + 6 beyond the file", face_edge, bad(kFontNoCmapText)},
      {"no cmap record", no_cmap, bad(kFontNoCmapText)},
      {"cmap table outside the file", cmap_outside, bad(kFontNoCmapText)},
      {"cmap length past the end", cmap_too_long, bad(kFontNoCmapText)},
      {"record cut short", record_cut, bad(kFontNoCmapText)},
      {"table count larger than the file", huge_count, ""},
      {"only format 6", only_format6, bad(kFontBadCmapText)},
      {"cmap of 3 bytes", short_cmap, bad(kFontBadCmapText)},
      {"no encoding records", no_records, bad(kFontBadCmapText)},
      {"every glyph 0", glyph_zero, bad(kFontBadCmapText)},
      {"subtable offset past the table", subtable_past_end, bad(kFontBadCmapText)},
      {"format 12 group of 0x110000 codes", span_too_wide, bad(kFontBadCmapText)},
  };
  for (const auto& c : cases) EXPECT_EQ(missing(c.file, "Abc"), c.want) << c.label;
  auto r = missing_glyphs_in_font(no_cmap, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Malformed);
}

TEST(FontFile, Format4GlyphRules) {
  // 'A'..'C' through the glyph array (B on glyph 0, C whose glyph + delta wraps to 0);
  // 'a'..'c' by delta, where 'b' + delta is 0 mod 65536.
  const Bytes sub = format4(
      {{0x41, 0x43, 2, {5, 0, 0xFFFE}}, {0x61, 0x63, static_cast<std::uint16_t>(0x10000 - 0x62)}, {0xFFFF, 0xFFFF, 1}});
  CodePointSet set;
  read_cmap_format4(sub, set);
  EXPECT_TRUE(set.contains('A'));
  EXPECT_FALSE(set.contains('B'));
  EXPECT_FALSE(set.contains('C'));
  EXPECT_TRUE(set.contains('a'));
  EXPECT_FALSE(set.contains('b'));
  EXPECT_TRUE(set.contains('c'));
  EXPECT_FALSE(set.contains(0xFFFF));  // the closing segment alone is skipped
  EXPECT_EQ(set.count(), 3u);

  // A glyph array that stops inside the table leaves the codes past it out.
  Bytes cut = format4({{0x41, 0x44, 0, {1, 2, 3, 4}}});
  cut.resize(cut.size() - 3);
  CodePointSet partial;
  read_cmap_format4(cut, partial);
  EXPECT_EQ(partial.count(), 2u);
  EXPECT_TRUE(partial.contains('B'));
  EXPECT_FALSE(partial.contains('C'));
}

TEST(FontFile, Format12Groups) {
  // Glyph 0 counts as present in a group; a reversed group is skipped.
  const Bytes f = sfnt({{"cmap", cmap({format12({{0x400, 0x4FF, 0}, {0x50, 0x40}})})}});
  EXPECT_EQ(missing(f, "ЁёЩ"), "");
  EXPECT_EQ(missing(f, "E"), "E");

  // One group over every code point is taken whole, in one pass.
  const Bytes all = cmap({format12({{0, 0x10FFFF}})});
  EXPECT_EQ(cmap_code_points(all).count(), 0x110000u);

  // Codes past U+10FFFF make a readable map that covers no character.
  const Bytes high = sfnt({{"cmap", cmap({format12({{0x200000, 0x200010}})})}});
  EXPECT_EQ(missing(high, "ab"), "ab");
}

TEST(FontFile, Format12ReadsAtMostAMillionGroups) {
  std::vector<Group> groups(1'000'001, Group{0x41, 0x41});
  groups[999'999] = {0x42, 0x42};
  groups[1'000'000] = {0x43, 0x43};
  const Bytes table = cmap({format12(groups, 5'000'000)});
  const CodePointSet set = cmap_code_points(table);
  EXPECT_TRUE(set.contains(0x42));
  EXPECT_FALSE(set.contains(0x43));
}

TEST(FontFile, HostileMapsEndQuickly) {
  // A million overlapping whole-space groups: one merge, not a million bitset passes.
  {
    const Bytes table = cmap({format12(std::vector<Group>(1'000'000, Group{0, 0x10FFFF}), 0xFFFFFFFF)});
    EXPECT_EQ(cmap_code_points(table).count(), 0x110000u);
  }
  // 65535 encoding records on distinct offsets of a run of 0x000C words: each reads as a format 12
  // subtable of 100,000 groups of the one code U+C000C. The work limit ends it.
  {
    Bytes table;
    put16(table, 0), put16(table, 0xFFFF);
    const std::uint32_t first = 4 + 8 * 0xFFFF;
    for (std::uint32_t k = 0; k < 0xFFFF; ++k) put16(table, 3), put16(table, 1), put32(table, first + 2 * k);
    table.resize(first + 2 * 0xFFFF + 16 + 1'200'000);
    for (std::size_t at = first; at + 1 < table.size(); at += 2) table[at + 1] = 0x0C;
    const CodePointSet set = cmap_code_points(table);
    EXPECT_TRUE(set.contains(0xC000C));
    EXPECT_EQ(set.count(), 1u);
  }
  // 32767 format 4 segments over 0..0xFFFE, each looked up through one shared array of zeros.
  {
    Bytes sub;
    const std::uint32_t n = 0x7FFF;
    const std::uint32_t d = 2 * n;
    put16(sub, 4), put16(sub, 0), put16(sub, 0), put16(sub, d), put16(sub, 0), put16(sub, 0), put16(sub, 0);
    for (std::uint32_t i = 0; i < n; ++i) put16(sub, 0xFFFE);
    put16(sub, 0);
    for (std::uint32_t i = 0; i < n; ++i) put16(sub, 0);
    for (std::uint32_t i = 0; i < n; ++i) put16(sub, 0);
    for (std::uint32_t i = 0; i < n; ++i) put16(sub, d - 2 * i);
    sub.resize(sub.size() + 2 * 0x10000, 0);
    EXPECT_TRUE(cmap_code_points(cmap({sub})).empty());
  }
  // Segment and group counts far beyond the table's bytes.
  {
    Bytes f4 = {0, 4, 0, 0, 0, 0, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0x00, 0x41};
    EXPECT_TRUE(cmap_code_points(cmap({f4})).empty());
    EXPECT_TRUE(cmap_code_points(cmap({format12({{0x41, 0x5A}}, 0xFFFFFFFF)})).contains('Z'));
  }
}

TEST(FontFile, FamilyNameRules) {
  const auto win = [](std::uint16_t id, std::u16string_view s) { return NameRecord{3, 1, id, utf16be(s)}; };
  Bytes unpaired = utf16be(u"Bad");
  put16(unpaired, 0xD800);
  Bytes odd = utf16be(u"Odd");
  odd.push_back('x');
  // Three records declared, one held: the second reads the stored string as a record whose name id
  // is skipped, the third does not fit.
  Bytes declares_more = name_table({win(4, u"Full")});
  declares_more[3] = 3;
  Bytes truncated_after_family = name_table({win(1, u"Fam"), win(4, u"Full")});
  truncated_after_family[3] = 40;
  Bytes string_outside = name_table({win(1, u"Name")});
  string_outside[6 + 11] = 0x80;  // offset into the storage past the end
  struct Case {
    const char* label;
    Bytes table;
    std::optional<std::string> want;
  } cases[] = {
      {"family wins over an earlier full name", name_table({win(4, u"Full"), win(2, u"Bold"), win(1, u"Fam")}), "Fam"},
      {"first full name without a family", name_table({win(4, u"First"), win(4, u"Second")}), "First"},
      {"unpaired surrogate ends with none", name_table({win(4, u"Full"), {3, 1, 1, unpaired}}), std::nullopt},
      {"surrogate pair decodes", name_table({win(1, u"A\U0001F600")}), "A😀"},
      {"macintosh roman byte", name_table({{1, 0, 1, {'C', 'a', 'f', 0xE9}}}), "Café"},
      {"macintosh other encoding skipped", name_table({{1, 1, 1, {'X'}}, win(4, u"Win")}), "Win"},
      {"other platform skipped", name_table({{2, 0, 1, utf16be(u"Iso")}}), std::nullopt},
      {"blank skipped", name_table({win(1, u" \u00A0\u3000"), win(1, u" Padded ")}), " Padded "},
      {"odd byte ignored", name_table({{0, 3, 1, odd}}), "Odd"},
      {"more records declared than held", declares_more, std::nullopt},
      {"family before the records run out", truncated_after_family, "Fam"},
      {"string outside the table", string_outside, std::nullopt},
      {"no records", name_table({}), std::nullopt},
      {"five bytes", {0, 0, 0, 1, 0}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(font_family_name(c.table), c.want) << c.label;
}

TEST(FontFile, CyrillicNeedsAllSixLetters) {
  const auto has = [](const std::vector<std::pair<std::uint16_t, std::uint16_t>>& r) {
    return font_has_cyrillic(cmap({format4_ranges(r)}));
  };
  EXPECT_TRUE(has({{0x401, 0x401}, {0x410, 0x44F}, {0x451, 0x451}}));
  EXPECT_FALSE(has({{0x410, 0x44F}}));                                                  // А–я without Ё and ё
  EXPECT_FALSE(has({{0x401, 0x401}, {0x410, 0x428}, {0x42B, 0x44F}, {0x451, 0x451}}));  // no Щ, Ъ
  EXPECT_FALSE(has(kLatin));
  EXPECT_FALSE(font_has_cyrillic({}));
}

TEST(FontFile, ReadAt) {
  char tmpl[] = "/tmp/quorvan-font-read-XXXXXX";
  const int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ::unlink(tmpl);
  ASSERT_EQ(::write(fd, "0123456789", 10), 10);
  EXPECT_EQ(read_at(fd, 3, 4), (Bytes{'3', '4', '5', '6'}));
  EXPECT_EQ(read_at(fd, 99, 0), Bytes{});
  EXPECT_EQ(read_at(fd, 6, 4), (Bytes{'6', '7', '8', '9'}));
  const auto past = read_at(fd, 8, 3);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), CoreError::io(kFileEndsEarlyText));
  EXPECT_FALSE(read_at(fd, 0, std::uint64_t{1} << 62));  // refused before anything is allocated
  EXPECT_FALSE(read_at(fd, ~std::uint64_t{0}, 1));
  ::close(fd);
  EXPECT_FALSE(read_at(fd, 0, 1));
}

}  // namespace
}  // namespace quorvan::core
