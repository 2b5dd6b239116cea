#pragma once
// A file's page labels read from its own bytes (raw_objects.h): the ranges of the catalog's /PageLabels
// number tree as qpdf's page label helper reads them, and the tree that gives some kept pages the labels
// they had (kept_labels.h). The byte roads have the file's objects in hand; qpdf would read the file anew
// for one entry of its catalog. A tree this does not read plainly gives none, and qpdf reads it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf-core/syntax/raw_objects.h"

namespace quorvan::core::raw {

// The label of a page, or of the first page of a range: numbered in `style` (a name token, "/D", "/r"...;
// empty when the label has no number) from `start`, after `prefix` (a string token as written; empty when
// there is none).
struct PageLabel {
  std::string style;
  std::string prefix;
  std::int64_t start = 1;
};

// One range of the tree: the pages from `first` on, labelled from `label` on.
struct LabelRange {
  std::uint64_t first = 0;
  PageLabel label;
};

// Deeper number trees are not read here.
inline constexpr int kMaxLabelTreeDepth = 32;

// The ranges of the /PageLabels of `catalog` (the catalog's dictionary text) in order of their pages; an
// empty list when it has none. None when the tree is not one this reads: a loop or a depth past the bound, a
// key out of order or not a plain integer, a label or entry of it not a direct value of the kinds the format
// gives them, or an escaped name.
std::optional<std::vector<LabelRange>> read_page_labels(RawObjects& src, std::string_view catalog);

// The label page `page` shows under `ranges` (read_page_labels), as qpdf gives it: the range at or below it
// with the start moved on by the pages between, never below 1; a page before every range numbered from 1.
PageLabel label_of_page(std::span<const LabelRange> ranges, std::uint64_t page);

// The fewest ranges giving page i the label `labels[i]`: a page whose label goes on from the one before
// (the same style and prefix, the next number, or no number) opens none.
std::vector<LabelRange> joined_ranges(std::span<const PageLabel> labels);

// Whether `a` and `b` give every page the same label.
bool same_labels(std::span<const LabelRange> a, std::span<const LabelRange> b);

// `ranges` as a /PageLabels number tree's text, a direct dictionary; empty when they number every page from
// 1 in order, which needs no tree.
std::string page_labels_text(std::span<const LabelRange> ranges);

}  // namespace quorvan::core::raw
