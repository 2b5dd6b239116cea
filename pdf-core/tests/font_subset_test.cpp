// Cutting font files to the glyphs shown, their subset names, and the ToUnicode maps that go with them.

#include "pdf-core/fonts/font_subset.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <harfbuzz/hb.h>

#include "pdf-core/fonts/to_unicode_cmap.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Glyph numbers of code points, and whether a glyph still has an outline, in a font file.
class Face {
 public:
  // The blob borrows bytes_ without copying, so that string must stay unchanged while the face is
  // in use. The face holds its own reference to the blob, which is why the local one can be given
  // up at once.
  explicit Face(const std::string& file) : bytes_(file) {
    hb_blob_t* blob =
        hb_blob_create(bytes_.data(), static_cast<unsigned>(bytes_.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    face_ = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    font_ = hb_font_create(face_);
  }
  // Members go after this body has run, so bytes_ outlives both handles.
  ~Face() {
    hb_font_destroy(font_);
    hb_face_destroy(face_);
  }
  // Gives 0, the number of the missing glyph, for a code point that the font does not map.
  std::uint32_t glyph(std::uint32_t cp) const {
    hb_codepoint_t g = 0;
    hb_font_get_nominal_glyph(font_, cp, &g);
    return g;
  }
  // An emptied glyph may fail the query or report a zero box; both count as not drawn. So does a
  // blank, which makes it unfit as a test glyph.
  bool drawn(std::uint32_t glyph) const {
    hb_glyph_extents_t e{};
    return hb_font_get_glyph_extents(font_, glyph, &e) && e.width != 0 && e.height != 0;
  }
  unsigned glyph_count() const { return hb_face_get_glyph_count(face_); }

 private:
  std::string bytes_;
  hb_face_t* face_ = nullptr;
  hb_font_t* font_ = nullptr;
};

TEST(FontSubset, KeepsTheGlyphsShownUnderTheirNumbersAndDropsTheRest) {
  if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const std::string whole = testkit::read_file(kDejaVuSans);
  const Face before(whole);
  const std::uint32_t zhe = before.glyph(0x0416), a = before.glyph('A'), z = before.glyph('z'),
                      yo = before.glyph(0x0451);
  // A zero here would mean that the installed font lacks a letter and the checks below would prove
  // nothing.
  ASSERT_TRUE(zhe && a && z && yo);
  const std::set<std::uint32_t> kept{zhe, a};

  auto cut = subset_font_file({reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()}, kept);
  ASSERT_TRUE(cut);
  // Two glyphs out of a large font: the outlines must really be gone, not just unmapped.
  EXPECT_LT(cut->size(), whole.size() / 10);
  const Face after(*cut);
  // Page content refers to glyphs by number, so the numbers must not be packed together. The count
  // therefore stays above the highest number kept.
  EXPECT_GT(after.glyph_count(), zhe) << "glyph numbers stay as they were";
  for (std::uint32_t g : kept) EXPECT_TRUE(after.drawn(g)) << "glyph " << g;
  for (std::uint32_t g : {z, yo}) EXPECT_FALSE(after.drawn(g)) << "glyph " << g;

  // Ten is the length of the text without its closing zero byte.
  EXPECT_FALSE(subset_font_file({reinterpret_cast<const std::uint8_t*>("not a font"), 10}, kept));
  EXPECT_FALSE(subset_font_file({}, kept));
}

// The tag depends on the glyph set and on the font name: the same pair gives the same six capitals
// again, and a change in either gives others.
TEST(FontSubset, NamesAndTags) {
  const std::string tag = subset_tag({3, 40, 500}, "DejaVuSans");
  ASSERT_EQ(tag.size(), 6u);
  for (char c : tag) EXPECT_TRUE(c >= 'A' && c <= 'Z') << tag;
  EXPECT_EQ(subset_tag({3, 40, 500}, "DejaVuSans"), tag);
  EXPECT_NE(subset_tag({3, 40, 501}, "DejaVuSans"), tag);
  EXPECT_NE(subset_tag({3, 40, 500}, "DejaVuSerif"), tag);

  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"DejaVuSans", "ABCDEF+DejaVuSans"},
      {"QWERTY+DejaVuSans", "ABCDEF+DejaVuSans"},         // an old tag goes
      {"Qwerty+DejaVuSans", "ABCDEF+Qwerty+DejaVuSans"},  // not a tag
      {"", "ABCDEF+"},
  };
  for (const auto& c : cases) EXPECT_EQ(subset_font_name("ABCDEF", c.name), c.expected) << c.name;
}

// A change in the last byte alone is enough for another digest.
TEST(FontSubset, DigestsTellFilesApart) {
  const std::uint8_t a[] = {1, 2, 3}, b[] = {1, 2, 4};
  EXPECT_EQ(font_file_digest(a).size(), 32u);
  EXPECT_EQ(font_file_digest(a), font_file_digest(a));
  EXPECT_NE(font_file_digest(a), font_file_digest(b));
}

TEST(ToUnicodeCmap, ReadsWhatItWritesAndTheRangeForms) {
  // The last text is a surrogate pair, so one code with two UTF-16 units must survive the round
  // trip.
  const CodeTexts written{{0x0003, "0020"}, {0x0024, "0041"}, {0x0262, "0416"}, {0x0FFF, "D83DDE00"}};
  EXPECT_EQ(read_to_unicode_cmap(to_unicode_cmap(written)), written);

  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "2 beginbfchar\n<0001> <0031>\n<02> <0032>\nendbfchar\n"  // a one-byte code counts as its value
      "3 beginbfrange\n<0010> <0012> <0061>\n<0020> <0021> [<0041> <00410301>]\n<0030> <002F> <0062>\nendbfrange\n"
      "1 beginbfchar\n<123456> <0063>\nendbfchar\n"  // past two bytes: passed over
      "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  // The range 0010 to 0012 counts up from 0061 to 0063. The bracketed list gives one text per
  // code, and 00410301 stays a text of two units. The range from 0030 down to 002F is reversed and
  // adds nothing.
  const CodeTexts expected{{0x0001, "0031"}, {0x0002, "0032"}, {0x0010, "0061"},    {0x0011, "0062"},
                           {0x0012, "0063"}, {0x0020, "0041"}, {0x0021, "00410301"}};
  EXPECT_EQ(read_to_unicode_cmap(cmap), expected);

  EXPECT_EQ(utf16_hex(0x41), "0041");
  // 0x1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00.
  EXPECT_EQ(utf16_hex(0x1F600), "D83DDE00");
}

}  // namespace
}  // namespace quorvan::core
