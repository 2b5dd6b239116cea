/*
 * Turns a /PageLabels tree into a flat list of ranges, works out single pages' labels from it, and
 * builds ranges and tree text back from labels. `read_page_labels` runs a TreeReader, which goes
 * down /Kids and adds the pairs of each /Nums to one list shared by the whole walk.
 * `label_of_page` looks a page up in such a list, `joined_ranges` makes a list from one label per
 * page, and `page_labels_text` writes a list out. Styles and prefixes stay tokens as written
 * throughout, so they can be put back into a file unchanged.
 */
#include "pdf-core/syntax/raw_page_labels.h"

#include <algorithm>

#include "pdf-core/syntax/raw_pdf.h"

namespace quorvan::core::raw {
namespace {

using std::string_view;

// The dictionary `value` names: itself when direct, the object it refers to otherwise; none for anything
// else.
std::optional<string_view> dictionary_of(RawObjects& src, string_view value) {
  // One reference is followed and no more: an object that holds just another reference fails the
  // "<<" test.
  if (auto ref = reference_in(value)) {
    auto o = src.object(*ref);
    if (!o || o->stream) return std::nullopt;
    value = o->value;
  }
  if (!value.starts_with("<<")) return std::nullopt;
  return value;
}

// A plain integer token; none for any other.
std::optional<std::int64_t> integer_of(string_view token) {
  if (!is_integer(token)) return std::nullopt;
  std::size_t p = 0;
  auto v = number_at<std::int64_t>(token, p);
  if (!v || p != token.size()) return std::nullopt;
  return v;
}

// One label dictionary's entries; none for a value of another kind than the format gives it.
std::optional<PageLabel> label_in(RawObjects& src, string_view value) {
  auto dict = dictionary_of(src, value);
  if (!dict) return std::nullopt;
  PageLabel label;
  // Every test below is joined to the earlier ones with &&, so a good entry cannot make up for a
  // bad one before it.
  bool plain = true;
  const bool whole = for_each_entry(*dict, [&](string_view key, string_view v) {
    if (key == "/S") {
      // The style must be one whole name token without an escape, because it is compared as text
      // and later written out as it stands.
      plain = plain && v.starts_with('/') && v.find('#') == string_view::npos && token_end(v, 1) == v.size();
      label.style = std::string(v);
    } else if (key == "/P") {
      // Checked here so that `prefix_bytes` can take the result of `string_bytes` without testing
      // it again.
      plain = plain && string_bytes(v).has_value();
      label.prefix = std::string(v);
    } else if (key == "/St") {
      auto start = integer_of(v);
      plain = plain && start.has_value();
      // A start of 0 or below is kept as read; `label_of_page` raises it to 1.
      if (start) label.start = *start;
    } else if (key.find('#') != string_view::npos) {
      // Other keys are passed over, but an escaped one may spell one of the three above, as /#53
      // does /S.
      plain = false;
    }
  });
  if (!whole || !plain) return std::nullopt;
  return label;
}

// The prefix's bytes; empty for none.
std::string prefix_bytes(const PageLabel& l) { return l.prefix.empty() ? std::string() : *string_bytes(l.prefix); }

// Prefixes are compared by their bytes, so (A) and <41> count as the same.
bool same_label(const PageLabel& a, const PageLabel& b) {
  // A label without a number shows no start.
  return a.style == b.style && prefix_bytes(a) == prefix_bytes(b) && (a.style.empty() || a.start == b.start);
}

class TreeReader {
 public:
  explicit TreeReader(RawObjects& src) : src_(src) {}

  // A false from any node ends the whole walk, and `read_page_labels` then drops the ranges
  // gathered so far. The root is at depth 0.
  bool node(string_view value, int depth) {
    if (depth > kMaxLabelTreeDepth) return false;
    if (auto ref = reference_in(value)) {
      // Only the nodes above are looked at. A node reached again from another branch is no loop,
      // but any keys it holds come out of order the second time and are refused in `numbers`.
      if (std::find(path_.begin(), path_.end(), *ref) != path_.end()) return false;
      path_.push_back(*ref);
    }
    auto dict = dictionary_of(src_, value);
    if (!dict) return false;
    auto kids = dict_value(*dict, "/Kids");
    auto nums = dict_value(*dict, "/Nums");
    bool read = false;
    // A node must have exactly one of /Kids and /Nums; with both or neither `read` stays false.
    if (kids && !nums) {
      auto items = array_items(*kids);
      read = items.has_value();
      for (std::size_t i = 0; read && items && i < items->size(); ++i) read = node((*items)[i], depth + 1);
    } else if (nums && !kids) {
      read = numbers(*nums);
    }
    // Matches the push above: `value` is unchanged, so the same test tells whether this node was
    // put on the path.
    if (reference_in(value)) path_.pop_back();
    return read;
  }

  std::vector<LabelRange> ranges;

 private:
  bool numbers(string_view nums) {
    auto items = array_items(nums);
    // The array holds a page index and a label in turn, so an odd count is refused; an empty array
    // is read and adds nothing.
    if (!items || items->size() % 2 != 0) return false;
    for (std::size_t i = 0; i < items->size(); i += 2) {
      auto key = integer_of((*items)[i]);
      if (!key || *key < 0) return false;
      const auto first = static_cast<std::uint64_t>(*key);
      // `ranges` carries on from one leaf to the next, so keys must rise strictly across the whole
      // tree: a leaf that ends at 8 cannot be followed by one that starts at 8 or 5. The search in
      // `label_of_page` relies on this.
      if (!ranges.empty() && first <= ranges.back().first) return false;
      auto label = label_in(src_, (*items)[i + 1]);
      if (!label) return false;
      ranges.push_back({first, std::move(*label)});
    }
    return true;
  }

  RawObjects& src_;
  std::vector<std::uint32_t> path_;  // the nodes above, against a loop
};

}  // namespace

std::optional<std::vector<LabelRange>> read_page_labels(RawObjects& src, string_view catalog) {
  auto value = dict_value(catalog, "/PageLabels");
  // No labels, or a direct null, is a successful reading with an empty list; none is kept for a
  // tree that could not be read.
  if (!value || *value == "null") return std::vector<LabelRange>();
  TreeReader reader(src);
  if (!reader.node(*value, 0)) return std::nullopt;
  return std::move(reader.ranges);
}

PageLabel label_of_page(std::span<const LabelRange> ranges, std::uint64_t page) {
  // Finds the first range past the page, so the one before it holds the page. With ranges at 0 and
  // 5, the second starting at 1, page 7 falls in the second and gets 1 + 2 = 3.
  auto after = std::upper_bound(ranges.begin(), ranges.end(), page,
                                [](std::uint64_t p, const LabelRange& r) { return p < r.first; });
  if (after == ranges.begin()) return {"/D", {}, static_cast<std::int64_t>(page) + 1};
  const LabelRange& r = *std::prev(after);
  PageLabel out = r.label;
  // A range that starts at -5 gives its third page -3, which is raised to 1.
  out.start = std::max<std::int64_t>(1, r.label.start + static_cast<std::int64_t>(page - r.first));
  return out;
}

std::vector<LabelRange> joined_ranges(std::span<const PageLabel> labels) {
  std::vector<LabelRange> out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const PageLabel& l = labels[i];
    if (i > 0) {
      // The page before is compared, not the range last opened, because its label already carries
      // its own number. Styles /D with starts 1, 2, 5, 6 and no prefix give two ranges, at 0 and
      // at 2.
      const PageLabel& before = labels[i - 1];
      if (l.style == before.style && prefix_bytes(l) == prefix_bytes(before) &&
          (l.style.empty() || l.start == before.start + 1)) {
        continue;
      }
    }
    out.push_back({i, l});
  }
  return out;
}

bool same_labels(std::span<const LabelRange> a, std::span<const LabelRange> b) {
  // Ranges are compared pair by pair, and lists of different lengths are unequal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const LabelRange& x, const LabelRange& y) {
    return x.first == y.first && same_label(x.label, y.label);
  });
}

std::string page_labels_text(std::span<const LabelRange> ranges) {
  if (ranges.empty()) return {};
  const PageLabel& only = ranges.front().label;
  if (ranges.size() == 1 && only.style == "/D" && only.prefix.empty() && only.start == 1) return {};
  std::string out = "<< /Nums [";
  for (const LabelRange& r : ranges) {
    // A range with neither style nor prefix is still written, as an empty dictionary, since it
    // ends the labels of the range before it.
    out += " " + std::to_string(r.first) + " <<";
    if (!r.label.style.empty()) out += " /S " + r.label.style;
    if (!r.label.prefix.empty()) out += " /P " + r.label.prefix;
    // A start of 1 is what the format assumes without /St. Ranges at 0 in /r and at 4 in /D, both
    // from 1, come out as "<< /Nums [ 0 << /S /r >> 4 << /S /D >> ] >>".
    if (!r.label.style.empty() && r.label.start != 1) out += " /St " + std::to_string(r.label.start);
    out += " >>";
  }
  out += " ] >>";
  return out;
}

}  // namespace quorvan::core::raw
