/*
 * Runs short PDF fragments, written with as few spaces as the syntax allows, through the helpers
 * that edit or scan PDF text without building a document. The edits are compared as exact strings,
 * so a missing or extra space fails a case. The scan is checked by the numbers, generations and
 * array offsets it hands to its callback.
 */
#include "pdf-core/syntax/raw_pdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvan::core::raw {
namespace {

// Compact writers put a value right after its key: whatever the byte passes write in its place stays a token
// of its own, and a reference keeps its generation.
TEST(RawPdf, ChangedTextKeepsItsTokensApart) {
  // Only the object number is tested. A dropped reference that opens an array turns the whole
  // array into null, while one further in is nulled alone, so [4 0 R 3 0 R] becomes [4 0 R null].
  auto dropped = [](std::uint32_t n) { return n == 3; };
  struct Case {
    const char* name;
    std::optional<std::string> got;
    std::string want;
  } cases[] = {
      {"a destination array after its key", with_references_nulled("<</OpenAction[3 0 R/FitH]/Type/Catalog>>", dropped),
       "<</OpenAction null/Type/Catalog>>"},
      {"an array before a number", with_references_nulled("[[3 0 R/Fit]0]", dropped), "[null 0]"},
      {"a reference after a name", with_references_nulled("<</P 3 0 R/Dest[4 1 R/Fit]>>", dropped),
       "<</P null/Dest[4 1 R/Fit]>>"},
      {"a reference not first in its array", with_references_nulled("[4 0 R 3 0 R]", dropped), "[4 0 R null]"},
      {"a string that looks like a reference", with_references_nulled("<</T(3 0 R)/A 3 0 R>>", dropped),
       "<</T(3 0 R)/A null>>"},
      {"an entry set after its key", with_entry("<</Parent[1 0 R]/Count 2>>", "/Parent", "5 0 R"),
       "<</Parent 5 0 R/Count 2>>"},
      {"an entry added", with_entry("<</Count 2>>", "/Parent", "5 1 R"), "<</Parent 5 1 R/Count 2>>"},
      {"an entry taken out between numbers",
       [] {
         const EntryEdit out[] = {{"/B", std::nullopt}};
         return with_entries("<</A 1/B 2/C 3>>", out);
       }(),
       "<</A 1/C 3>>"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.got) << c.name;
    EXPECT_EQ(*c.got, c.want) << c.name;
  }
  // A space goes in only where two pieces would otherwise merge: "/" then "Name" needs one or it
  // would read as /Name, while ")" already ends the string before 5.
  std::string out = "/Kids";
  for (const char* piece : {"[", "3 1 R", "4 1 R", "]", "/", "Name", "(s)", "5"}) append_token_text(out, piece);
  EXPECT_EQ(out, "/Kids[3 1 R 4 1 R]/ Name(s)5");
}

TEST(RawPdf, ReferencesCarryTheirGenerationAndArray) {
  std::vector<Reference> found;
  ASSERT_TRUE(visit_references("<</Dest[12 3 R /XYZ 0 0 0]/P 7 0 R/K [ 1 0 R 2 0 R]>>",
                               [&](const Reference& r) { found.push_back(r); }));
  // The array field is the byte offset of the "[" directly before a reference, spaces allowed, and
  // npos otherwise. Here /Dest's bracket is byte 7 and /K's is byte 37; 2 0 R is not first, so it
  // gets npos.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].number, 12u);
  EXPECT_EQ(found[0].generation, 3u);
  EXPECT_EQ(found[0].array, 7u);
  EXPECT_EQ(found[1].array, std::string_view::npos);
  EXPECT_EQ(found[2].array, 37u);
  EXPECT_EQ(found[3].array, std::string_view::npos);
  EXPECT_FALSE(visit_references("<</T(unclosed>>", [](const Reference&) {}));
}

}  // namespace
}  // namespace quorvan::core::raw
