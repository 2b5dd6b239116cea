#pragma once
// The catalog entries of a merge (merged_copy.h) that join its documents' own: one outline holding each
// document's top-level entries in document order, one flat name tree and one /Dests dictionary holding
// every document's named destinations, one form holding every document's fields with their resources, and
// page labels numbering each document's pages as it did.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "pdf-core/save/merge_parts.h"

namespace quorvan::core::merge {

// The entries ("/Outlines 9 0 R/Names<</Dests 10 0 R>>...", empty when no part has any), their objects
// added to `m` and the texts they copy noted on its parts. A destination name that an earlier part defines
// too is left to that part; the later part's own target is noted in its `named_targets`. None when two
// parts have one /Dests key, or for a damaged or unusual outline, name tree or form.
std::optional<std::string> joined_catalog_entries(Merge& m);

// `text` with each name in `targets` that a /Dest or /D entry holds written as the target; none when the
// text ends inside a string or names such a name beside a remote go-to.
std::optional<std::string> with_named_targets(std::string_view text, const std::map<std::string, std::string>& targets);

}  // namespace quorvan::core::merge
