/*
 * Walks a page tree depth first with a stack of its own instead of recursion. catalog_pages goes
 * from the trailer to the catalog and the number of the root node, which read_tree can start from.
 * read_tree takes each node's children from kids_of and adds up, on every open ancestor, what
 * becomes of the pages below. One irregular object makes the whole read answer none, so no partial
 * tree comes out.
 */
#include "pdf-core/syntax/raw_page_tree.h"

#include <utility>

#include "pdf-core/syntax/raw_pdf.h"

namespace quorvan::core::raw {

using std::size_t;
using std::string_view;

std::optional<std::vector<std::uint32_t>> kids_of(string_view dict) {
  auto kids = dict_value(dict, "/Kids");
  auto items = kids ? array_items(*kids) : std::nullopt;
  if (!items) return std::nullopt;
  std::vector<std::uint32_t> out;
  for (string_view item : *items) {
    auto ref = reference_in(item);
    if (!ref) return std::nullopt;
    out.push_back(*ref);
  }
  return out;
}

std::optional<CatalogPages> catalog_pages(RawObjects& src) {
  auto root_value = dict_value(src.xref().trailer, "/Root");
  auto root = root_value ? reference_in(*root_value) : std::nullopt;
  auto catalog = root ? src.object(*root) : std::nullopt;
  if (!catalog || catalog->stream) return std::nullopt;
  auto pages_value = dict_value(catalog->value, "/Pages");
  auto pages = pages_value ? reference_in(*pages_value) : std::nullopt;
  if (!pages) return std::nullopt;
  // The /Pages object is not opened here; read_tree finds out whether it is a node.
  return CatalogPages{*root, catalog->value, *pages};
}

std::optional<Tree> read_tree(RawObjects& src, std::uint32_t root, const std::vector<bool>& keep) {
  Tree t;
  std::vector<bool> seen(src.count(), false);
  struct Frame {
    size_t node;
    size_t next;
  };
  std::vector<Frame> stack;
  // None ends the whole read; false means a page was added to the leaves.
  auto visit = [&](std::uint32_t n) -> std::optional<bool> {  // true: a node was pushed
    const size_t slot = src.slot(n);
    if (slot == RawObjects::npos || seen[slot]) return std::nullopt;
    seen[slot] = true;
    auto o = src.object(n);
    if (!o || o->stream) return std::nullopt;
    const auto type = dict_value(o->value, "/Type");
    if (type == "/Pages") {
      auto kids = kids_of(o->value);
      if (!kids || stack.size() >= kMaxTreeDepth) return std::nullopt;
      t.node_of[n] = t.nodes.size();
      t.nodes.push_back({n, o->value, std::move(*kids), 0, false});
      stack.push_back({t.nodes.size() - 1, 0});
      return true;
    }
    if (type != "/Page" || stack.empty()) return std::nullopt;
    const size_t index = t.leaves.size();
    t.leaves.push_back(n);
    // Pages past the end of `keep` count as not kept.
    const bool kept = index < keep.size() && keep[index];
    // The stack holds exactly this page's ancestors. With keep {true, false, true}, a root holding
    // node A (pages 0 and 1) and page 2 ends with kept 2, A with kept 1, and both changed.
    for (const Frame& f : stack) {
      if (kept)
        ++t.nodes[f.node].kept;
      else
        t.nodes[f.node].changed = true;
    }
    return false;
  };
  if (!visit(root).value_or(false)) return std::nullopt;
  while (!stack.empty()) {
    Frame& f = stack.back();
    const Node& node = t.nodes[f.node];
    if (f.next == node.kids.size()) {
      stack.pop_back();
      continue;
    }
    // Copied out and advanced before visit, whose pushes may move both vectors and leave `f` and
    // `node` dangling.
    const std::uint32_t kid = node.kids[f.next++];
    if (!visit(kid)) return std::nullopt;
  }
  return t;
}

}  // namespace quorvan::core::raw
