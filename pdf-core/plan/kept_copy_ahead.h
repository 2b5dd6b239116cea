#pragma once
// The kept-pages road's copy (kept_pages_copy.h) with the kept pages' labels (kept_labels.h), and the same copy
// made before the road's checks, while PDFium still loads the source: a save waits for that load, and the copy
// needs nothing of PDFium's. Made ahead it reads only the open's reading of the file (page_scan.h); the road
// takes it only where it would have made the very same copy: from the same reading of the file, still
// unchanged on disk, with the page count PDFium finds. The merged road's copy of whole files (merged_copy.h)
// is made ahead in the same way, from the open's readings of its sources.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The merged road's copy of whole sources made ahead: the bytes each source was read from by its open, the
// pages the open counted in it, and merge_whole_documents' answer for them.
struct MergedAhead {
  struct Read {
    const core::OwnedDocument* source = nullptr;
    std::string_view bytes;
    std::size_t page_count = 0;
  };
  std::vector<Read> reads;  // in the plan's order
  std::optional<std::string> bytes;
};

// The merged road's copy of `reads` one after another (merge_whole_documents), each taking the object streams
// its reading in `readings`, where one is given, inflated; none when a source holds a signature or its bytes
// are not of a layout the merge writes.
std::optional<std::string> merged_file(std::span<const MergedAhead::Read> reads,
                                       std::span<const core::raw::RawObjects* const> readings);

// Made for a plan that only puts whole sources one after another (whole_sources_in_order), each without live
// edits or a password, whose opens all answered from the files' bytes with the pages the plan takes; none for
// any other plan. It reads those sources without waiting for their loads, as copy_ahead does.
std::optional<MergedAhead> merged_ahead(const core::DocumentRegistry& registry, const EditPlan& plan);

// What `ahead` holds when it is the merge the road makes of `reads` (source, the bytes the save reads of it,
// the pages PDFium counts), given up to the caller; none (and `ahead` left) otherwise.
std::optional<std::optional<std::string>> take_merged_ahead(std::optional<MergedAhead>& ahead,
                                                            std::span<const MergedAhead::Read> reads);

}  // namespace quorvan::plan
