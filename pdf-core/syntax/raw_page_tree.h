#pragma once
// A file's page tree read from its bytes (raw_objects.h), checked to be a clean tree: every node reached
// once, every kid a page or a node, the depth bounded.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf-core/syntax/raw_objects.h"

namespace quorvan::core::raw {

// Page trees are a few levels deep; a deeper one is not worth the risk.
inline constexpr std::size_t kMaxTreeDepth = 64;

// One node of the page tree with its kids as written; `kept` and `changed` as read_tree counts them.
struct Node {
  std::uint32_t number = 0;
  std::string_view dict;
  std::vector<std::uint32_t> kids;
  std::size_t kept = 0;  // kept pages below
  bool changed = false;  // a page below is not kept
};

struct Tree {
  std::vector<Node> nodes;
  std::unordered_map<std::uint32_t, std::size_t> node_of;  // number -> index in nodes
  std::vector<std::uint32_t> leaves;
};

// The file's catalog as its trailer names it, and its page tree's root.
struct CatalogPages {
  std::uint32_t catalog = 0;
  std::string_view catalog_dict;
  std::uint32_t pages = 0;
};

// None when /Root or /Pages is no reference, or the catalog is missing or a stream.
std::optional<CatalogPages> catalog_pages(RawObjects& src);

// The references of a dictionary's direct /Kids array; none when any kid is not a reference.
std::optional<std::vector<std::uint32_t>> kids_of(std::string_view dict);

// The page tree from `root` down, its leaves in order, page i kept when keep[i]; none on a loop, a shared
// node, a kid that is no page or node, or a depth past the bound.
std::optional<Tree> read_tree(RawObjects& src, std::uint32_t root, const std::vector<bool>& keep);

}  // namespace quorvan::core::raw
