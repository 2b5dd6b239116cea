#pragma once
// The outline (bookmark tree) of an open document, flattened depth first into a list with depths.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json_write.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::core {

struct OutlineEntry {
  std::string title;                  // as read, not trimmed
  std::optional<std::uint64_t> page;  // 0-based destination page; absent when the bookmark has none
  std::uint64_t depth = 0;            // 0 at the top level
};

inline constexpr std::uint64_t kOutlineMaxEntries = 5000;
inline constexpr std::uint64_t kOutlineMaxDepth = 15;
// Bookmarks stepped onto in one walk. Blank bookmarks add no entry, so without this a tree whose
// chains lead back to their ancestors could keep the walk busy for up to (siblings ^ 16) visits.
inline constexpr std::uint64_t kOutlineVisitBudget = 100000;

// Parents before their children, children in sibling order; at most 5000 entries of depth 0 to 15.
// A sibling chain that meets one of its own bookmarks again ends there. Blank-titled bookmarks are not
// listed, their children are. Takes PDFIUM_LOCK itself; cannot fail (no outline: an empty list).
std::vector<OutlineEntry> document_outline_of(OwnedDocument& doc);

}  // namespace quorvan::core

template <>
struct quorvan::json::Fields<quorvan::core::OutlineEntry> {
  using T = quorvan::core::OutlineEntry;
  static constexpr auto list = std::make_tuple(
      field("title", &T::title), field("page", &T::page, quorvan::json::Empty::Omit), field("depth", &T::depth));
};
