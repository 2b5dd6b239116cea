#include "pdf-core/syntax/raw_page_boxes.h"

#include <charconv>
#include <string_view>

#include "pdf-core/syntax/raw_objects.h"
#include "pdf-core/syntax/raw_page_tree.h"
#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/syntax/raw_xref.h"

namespace quorvan::core::raw {
namespace {

using std::string_view;

// The entries of one page or node that the walk reads.
struct Entries {
  std::optional<string_view> media, crop, rotate, parent, kids, count;
};

bool usable_value(string_view v) { return v != "null" && !reference_in(v); }

// None on an entry written twice, a key with a #-escape, or a box or turn that is a reference or null.
std::optional<Entries> entries_of(string_view dict) {
  Entries e;
  bool ok = true;
  const bool read = for_each_entry(dict, [&](string_view key, string_view value) {
    if (key.find('#') != string_view::npos) return ok = false;
    std::optional<string_view>* slot = key == "/MediaBox"  ? &e.media
                                       : key == "/CropBox" ? &e.crop
                                       : key == "/Rotate"  ? &e.rotate
                                       : key == "/Parent"  ? &e.parent
                                       : key == "/Kids"    ? &e.kids
                                       : key == "/Count"   ? &e.count
                                                           : nullptr;
    if (!slot) return true;
    if (*slot) return ok = false;
    *slot = value;
    return true;
  });
  if (!read || !ok) return std::nullopt;
  for (auto* v : {&e.media, &e.crop, &e.rotate}) {
    if (*v && !usable_value(**v)) return std::nullopt;
  }
  return e;
}

// A plain integer within kMaxRawRotate.
std::optional<std::int32_t> rotate_value(string_view v) {
  const std::size_t digits = v.starts_with('-') ? 1 : 0;
  if (v.size() == digits || v.size() > digits + 7) return std::nullopt;
  for (std::size_t i = digits; i < v.size(); ++i) {
    if (v[i] < '0' || v[i] > '9') return std::nullopt;
  }
  std::int32_t out = 0;
  std::from_chars(v.data(), v.data() + v.size(), out);
  if (out > kMaxRawRotate || out < -kMaxRawRotate) return std::nullopt;
  return out;
}

// What a page or node hands down: its own entries over its parent's.
PageBoxes inherit(const PageBoxes& above, const Entries& e, bool& ok) {
  PageBoxes out = above;
  if (e.media) out.media.assign(*e.media);
  if (e.crop) out.crop.assign(*e.crop);
  if (e.rotate) {
    auto r = rotate_value(*e.rotate);
    if (!r)
      ok = false;
    else
      out.rotate = *r;
  }
  return out;
}

}  // namespace

int quarters_of_rotate(std::int32_t rotate) {
  const int q = (rotate / 90) % 4;
  return q < 0 ? q + 4 : q;
}

std::optional<std::vector<PageBoxes>> page_boxes(string_view pdf) {
  auto xref = read_raw_xref(pdf);
  if (!xref || xref->hybrid_or_encrypted) return std::nullopt;
  RawObjects src(pdf, std::move(*xref));
  auto root = catalog_pages(src);
  if (!root) return std::nullopt;
  auto tree = read_tree(src, root->pages, std::vector<bool>(src.count(), true));
  if (!tree || tree->nodes.empty()) return std::nullopt;

  struct Frame {
    std::size_t node;
    std::size_t next;
    PageBoxes boxes;
  };
  std::vector<Frame> stack;
  std::vector<PageBoxes> pages;
  pages.reserve(tree->leaves.size());
  bool ok = true;
  // A node's own entries checked: /Kids as read_tree read them, /Count its pages, /Parent the node above.
  auto enter = [&](std::size_t index, const PageBoxes& above, std::optional<std::uint32_t> parent) {
    const Node& node = tree->nodes[index];
    auto e = entries_of(node.dict);
    if (!e || !e->kids || !e->count || integer_value(node.dict, "/Count") != node.kept) return false;
    if (parent ? (!e->parent || reference_in(*e->parent) != *parent) : e->parent.has_value()) return false;
    stack.push_back({index, 0, inherit(above, *e, ok)});
    return ok;
  };
  if (!enter(tree->node_of.at(root->pages), PageBoxes{}, std::nullopt)) return std::nullopt;
  while (!stack.empty()) {
    Frame& f = stack.back();
    const Node& node = tree->nodes[f.node];
    if (f.next == node.kids.size()) {
      stack.pop_back();
      continue;
    }
    const std::uint32_t kid = node.kids[f.next++];
    const PageBoxes above = f.boxes;
    if (auto it = tree->node_of.find(kid); it != tree->node_of.end()) {
      if (!enter(it->second, above, node.number)) return std::nullopt;
      continue;
    }
    auto leaf = src.object(kid);
    auto e = leaf ? entries_of(leaf->value) : std::nullopt;
    if (!e || e->kids || !e->parent || reference_in(*e->parent) != node.number) return std::nullopt;
    pages.push_back(inherit(above, *e, ok));
    if (!ok) return std::nullopt;
  }
  if (pages.size() != tree->leaves.size()) return std::nullopt;
  return pages;
}

}  // namespace quorvan::core::raw
