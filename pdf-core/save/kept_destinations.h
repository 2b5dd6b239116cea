#pragma once
// The outline, the named destinations and the links of a copy that keeps some of a file's pages
// (kept_pages_copy.h), read from the file's bytes: the named destinations keep the names that lead to kept
// pages, and the outline the entries that do, with every entry above one of them (an entry leading to a
// dropped page stays as their parent, without its destination); the entries left are linked and counted
// again. A link of a kept page into a dropped one stays where it is drawn, without its destination.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf-core/syntax/raw_objects.h"

namespace quorvan::core::raw {

// Object texts that a pass writes instead of what the file holds, by object number.
using ChangedTexts = std::unordered_map<std::uint32_t, std::string>;

// Sets in `changed` the texts of the catalog (object `catalog`), outline entries, name tree nodes,
// destination dictionaries and links that change (a text already there is read in place
// of the file's), and answers the outline entries that go. `kept_pages`: the pages the copy keeps;
// `dropped_page(n)`: whether object n is a page it drops. None for an outline that loops or holds what is
// no entry, or a name tree or destination dictionary that is damaged.
std::optional<std::vector<std::uint32_t>> cut_destinations(RawObjects& src, std::uint32_t catalog,
                                                           std::span<const std::uint32_t> kept_pages,
                                                           const std::function<bool(std::uint32_t)>& dropped_page,
                                                           ChangedTexts& changed);

}  // namespace quorvan::core::raw
