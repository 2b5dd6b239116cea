#pragma once
// The kept-pages road's copy (kept_pages_copy.h) with the kept pages' labels (kept_labels.h), and the same copy
// made before the road's checks, while PDFium still loads the source: a save waits for that load, and the copy
// needs nothing of PDFium's. Made ahead it reads only the open's reading of the file (page_scan.h); the road
// takes it only where it would have made the very same copy: from the same reading of the file, still
// unchanged on disk, with the page count PDFium finds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pdf-core/document/document_registry.h"
#include "pdf-core/plan/edit_plan.h"
#include "pdf-core/syntax/raw_objects.h"

namespace quorvan::plan {

// The copy of `src` keeping the pages `keep` (increasing) of its `page_count`; none when its labels or its
// layout are left to PDFium's road.
std::optional<std::string> kept_pages_file(core::raw::RawObjects& src, std::span<const std::uint32_t> keep,
                                           std::size_t page_count);

struct CopyAhead {
  const core::OwnedDocument* source = nullptr;
  const core::raw::RawObjects* objects = nullptr;  // the reading it was made from
  std::size_t page_count = 0;                      // the pages it took the file to have
  std::optional<std::string> bytes;                // kept_pages_file's answer
};

// Made for a plan that only drops pages of one source without live edits, a password or a form, whose open
// answered from the file's bytes; none for any other plan. It reads that source without waiting for its load,
// which touches none of what it reads: the caller holds the registry, so no other command reaches it meanwhile.
std::optional<CopyAhead> copy_ahead(const core::DocumentRegistry& registry, const EditPlan& plan);

// What `ahead` holds when it is the copy the road makes of `doc` read as `src` with `page_count` pages, given
// up to the caller; none (and `ahead` left) otherwise.
std::optional<std::optional<std::string>> take_copy_ahead(std::optional<CopyAhead>& ahead,
                                                          const core::OwnedDocument& doc,
                                                          const core::raw::RawObjects& src, std::size_t page_count);

}  // namespace quorvan::plan
