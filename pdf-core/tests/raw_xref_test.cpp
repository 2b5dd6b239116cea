// The rows in use of a cross-reference chain: of the rows one number has, the newest section's wins, a free
// one hiding the older; rows listed in order and out of order alike. A stream's PNG-predicted rows undone.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pdf-core/syntax/raw_xref.h"
#include "tests/kit/testkit.h"

namespace quorvan::core::raw {
namespace {

// Rows written "number:type" with the offset telling them apart, e.g. "3:1@40".
NumberedRows rows_of(std::initializer_list<const char*> items) {
  NumberedRows out;
  for (const char* item : items) {
    std::uint32_t number = 0, type = 0, offset = 0;
    std::sscanf(item, "%u:%u@%u", &number, &type, &offset);
    out.emplace_back(number, XrefRow{static_cast<std::uint8_t>(type), offset, 0});
  }
  return out;
}

std::string text_of(const NumberedRows& rows) {
  std::string out;
  for (const auto& [number, row] : rows) {
    out += std::to_string(number) + ":" + std::to_string(row.type) + "@" + std::to_string(row.field2) + " ";
  }
  return out;
}

TEST(RawXref, RowsInUseKeepTheNewestOfEachNumber) {
  struct Case {
    const char* what;
    NumberedRows listed;  // newest section first
    const char* in_use;
  } cases[] = {
      {"one section in order", rows_of({"1:1@10", "2:2@7", "3:1@30"}), "1:1@10 2:2@7 3:1@30 "},
      {"free rows dropped", rows_of({"0:0@0", "1:1@10", "2:0@0", "3:1@30"}), "1:1@10 3:1@30 "},
      {"an update moves an object", rows_of({"2:1@90", "1:1@10", "2:1@20", "3:1@30"}), "1:1@10 2:1@90 3:1@30 "},
      {"an update frees an object", rows_of({"3:0@0", "1:1@10", "3:1@30"}), "1:1@10 "},
      {"an older free row hides nothing newer", rows_of({"1:1@80", "1:0@0", "2:1@20"}), "1:1@80 2:1@20 "},
      {"one section out of order", rows_of({"5:1@50", "1:1@10", "3:1@30"}), "1:1@10 3:1@30 5:1@50 "},
      {"a number listed twice in one section", rows_of({"4:1@44", "4:1@40"}), "4:1@44 "},
      {"nothing in use", rows_of({"0:0@0"}), ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text_of(rows_in_use(c.listed)), c.in_use);
  }
}

// The revision whose trailer last named /Encrypt, where a later update left it out; none where the newest
// trailer names it or none does.
TEST(RawXref, TheRevisionNamingEncryptEndsAtItsOwnStartxref) {
  const auto quirk = [](const char* name) { return testkit::read_file(testkit::fixtures_dir() / "quirks" / name); };
  const std::string dropped = quirk("encrypt-dropped-trailer.pdf"), kept = quirk("encrypt-kept-trailer.pdf");
  const std::string plain = quirk("gen1-pages.pdf");
  const std::string revision = kept.substr(0, kept.rfind("%%EOF") + 5);
  // The update's section after the first revision, its trailer without /Encrypt.
  const std::string update = "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 13 /Root 1 0 R /Prev 1075 >>\n";
  struct Case {
    const char* what;
    std::string pdf;
    std::optional<std::string> revision;
  } cases[] = {
      {"an update drops /Encrypt", dropped, revision},
      {"the newest trailer names it", kept, std::nullopt},
      {"no trailer names it", plain, std::nullopt},
      {"a revision without %%EOF",
       kept.substr(0, kept.rfind("%%EOF")) + "\n" + update + "startxref\n" + std::to_string(kept.rfind("%%EOF") + 1) +
           "\n%%EOF\n",
       kept.substr(0, kept.rfind("%%EOF") - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto found = revision_naming_encrypt(c.pdf);
    ASSERT_EQ(found.has_value(), c.revision.has_value());
    if (found) {
      EXPECT_EQ(std::string(*found), *c.revision);
    }
  }
}

// Each filter byte's rows decoded against the row above and the byte to the left, the first row against zeros,
// sums wrapping at 256; a filter byte PNG does not define, or bytes that are no whole number of rows, refused.
TEST(RawXref, PngRowsAreUndoneByEachRowsFilter) {
  const struct {
    const char* what;
    std::size_t columns;
    std::vector<unsigned char> rows;
    std::optional<std::vector<unsigned char>> decoded;
  } cases[] = {
      {"none, sub, up, average, paeth and up wrapping, in turn",
       3,
       {0, 1, 2, 3, 1, 1, 1, 1, 2, 1, 1, 1, 3, 0, 0, 0, 4, 5, 0, 250, 2, 255, 0, 1},
       std::vector<unsigned char>{1, 2, 3, 1, 2, 3, 2, 3, 4, 1, 2, 3, 6, 6, 0, 5, 6, 1}},
      {"paeth, then average, on the first rows",
       3,
       {4, 1, 1, 1, 3, 2, 2, 2},
       std::vector<unsigned char>{1, 2, 3, 2, 4, 5}},
      {"up on the first row", 2, {2, 7, 9}, std::vector<unsigned char>{7, 9}},
      {"a filter byte of 5", 3, {2, 1, 1, 1, 5, 1, 1, 1}, std::nullopt},
      {"bytes short of a whole row", 3, {2, 1, 1, 1, 2, 1}, std::nullopt},
      {"rows of no bytes", 0, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string data(c.rows.begin(), c.rows.end());
    const bool undone = undo_png_rows(data, c.columns);
    EXPECT_EQ(undone, c.decoded.has_value()) << c.what;
    if (undone && c.decoded) EXPECT_EQ(data, std::string(c.decoded->begin(), c.decoded->end())) << c.what;
  }
}

}  // namespace
}  // namespace quorvan::core::raw
