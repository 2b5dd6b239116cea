#include "pdf-core/syntax/raw_page_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf-core/syntax/raw_page_tree.h"
#include "pdf-core/syntax/raw_xref.h"
#include "tests/kit/testkit.h"

namespace quorvan::core::raw {
namespace {

// A one-page file whose catalog holds `labels` (its /PageLabels entry, or none), with `more` as objects 4 on.
std::string labelled(const std::string& labels, const std::vector<std::string>& more = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R" + labels + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
  };
  objects.insert(objects.end(), more.begin(), more.end());
  return testkit::pdf_of_objects(objects);
}

// The ranges read from `pdf`'s bytes as "first style start prefix" each; none when they do not read there.
std::optional<std::vector<std::string>> ranges_of(const std::string& pdf) {
  auto xref = read_raw_xref(pdf);
  if (!xref) return std::nullopt;
  RawObjects src(pdf, std::move(*xref));
  auto catalog = catalog_pages(src);
  if (!catalog) return std::nullopt;
  auto ranges = read_page_labels(src, catalog->catalog_dict);
  if (!ranges) return std::nullopt;
  std::vector<std::string> out;
  for (const LabelRange& r : *ranges)
    out.push_back(std::to_string(r.first) + " " + r.label.style + " " + std::to_string(r.label.start) + " " +
                  r.label.prefix);
  return out;
}

// What the byte reading takes and what it leaves to qpdf: a tree it reads gives its ranges in order; one
// that loops, has its keys out of order, an odd /Nums, a node with both kids and numbers, an escaped name or
// an entry of another kind than the format's gives none.
TEST(RawPageLabels, ReadsPlainTreesAndLeavesTheRest) {
  using Ranges = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string labels;
    std::vector<std::string> more;
    std::optional<Ranges> ranges;
  } cases[] = {
      {"no labels", "", {}, Ranges{}},
      {"a flat tree",
       " /PageLabels << /Nums [0 << /S /r >> 4 << /S /D /P (A-) /St 3 >>] >>",
       {},
       Ranges{"0 /r 1 ", "4 /D 3 (A-)"}},
      {"kids and indirect labels",
       " /PageLabels 4 0 R",
       {"<< /Kids [5 0 R 6 0 R] >>", "<< /Limits [0 0] /Nums [0 7 0 R] >>",
        "<< /Limits [9 9] /Nums [9 << /P <41> >>] >>", "<< /Type /PageLabel /S /A >>"},
       Ranges{"0 /A 1 ", "9  1 <41>"}},
      {"a loop", " /PageLabels 4 0 R", {"<< /Kids [4 0 R] >>"}, std::nullopt},
      {"keys out of order", " /PageLabels << /Nums [3 << /S /r >> 1 << /S /D >>] >>", {}, std::nullopt},
      {"a key twice", " /PageLabels << /Nums [1 << /S /r >> 1 << /S /D >>] >>", {}, std::nullopt},
      {"an odd list", " /PageLabels << /Nums [0 << /S /r >> 2] >>", {}, std::nullopt},
      {"kids and numbers", " /PageLabels << /Kids [4 0 R] /Nums [0 << /S /r >>] >>", {"<< /Nums [] >>"}, std::nullopt},
      {"an escaped style", " /PageLabels << /Nums [0 << /S /#44 >>] >>", {}, std::nullopt},
      {"a style by reference", " /PageLabels << /Nums [0 << /S 4 0 R >>] >>", {"/r"}, std::nullopt},
      {"a start by reference", " /PageLabels << /Nums [0 << /S /D /St 4 0 R >>] >>", {"7"}, std::nullopt},
      {"a prefix that is a name", " /PageLabels << /Nums [0 << /P /A >>] >>", {}, std::nullopt},
      {"a negative key", " /PageLabels << /Nums [-1 << /S /r >>] >>", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ranges_of(labelled(c.labels, c.more)), c.ranges) << c.name;
}

// The labels the kept pages take, joined into the fewest ranges and written as a tree only when they need one.
TEST(RawPageLabels, JoinsTheKeptPagesLabels) {
  const std::vector<LabelRange> ranges = {{0, {"/r", "", 1}}, {3, {"/D", "(A-)", 1}}, {6, {"", "(End)", 1}}};
  struct Case {
    const char* name;
    std::vector<std::uint64_t> pages;
    std::string text;
  } cases[] = {
      {"every page", {0, 1, 2, 3, 4, 5, 6, 7}, "<< /Nums [ 0 << /S /r >> 3 << /S /D /P (A-) >> 6 << /P (End) >> ] >>"},
      {"a roman page dropped", {0, 2, 3}, "<< /Nums [ 0 << /S /r >> 1 << /S /r /St 3 >> 2 << /S /D /P (A-) >> ] >>"},
      {"the end pages alone, numbered by none", {6, 7}, "<< /Nums [ 0 << /P (End) >> ] >>"},
      {"a page past the labels keeps the last range's", {9}, "<< /Nums [ 0 << /P (End) >> ] >>"},
  };
  for (const Case& c : cases) {
    std::vector<PageLabel> labels;
    for (std::uint64_t p : c.pages) labels.push_back(label_of_page(ranges, p));
    EXPECT_EQ(page_labels_text(joined_ranges(labels)), c.text) << c.name;
  }
  // Pages numbered 1, 2, ... from the first need no tree; before every range a page is numbered as itself.
  const std::vector<LabelRange> later = {{2, {"/r", "", 1}}};
  std::vector<PageLabel> plain = {label_of_page(later, 0), label_of_page(later, 1)};
  EXPECT_EQ(page_labels_text(joined_ranges(plain)), "");
  EXPECT_TRUE(same_labels(joined_ranges(std::vector<PageLabel>{label_of_page(ranges, 0), label_of_page(ranges, 1),
                                                               label_of_page(ranges, 2), label_of_page(ranges, 3)}),
                          std::vector<LabelRange>(ranges.begin(), ranges.begin() + 2)));
}

}  // namespace
}  // namespace quorvan::core::raw
