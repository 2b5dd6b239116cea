#pragma once
// The save pipeline's one table of roads: the ways a plan's file is written, each with the case it takes and
// the writer that takes it, tried in order until one writes. The answer names the road that did.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/plan/edit_plan.h"
#include "pdf-core/plan/kept_copy_ahead.h"
#include "pdf-core/plan/plan_engine.h"
#include "pdf-core/save/catalog_carry.h"
#include "pdf-core/save/pass_warnings.h"
#include "pdf-core/save/source_reads.h"

namespace quorvan::plan {

class OutputFile;

// The ways a save is written, in the order they are tried; the first whose case the plan is, and which
// can write it, writes the file.
enum class SaveRoad : std::uint8_t {
  KeptPages,        // one unedited source with pages dropped, written from its own bytes (kept_pages_copy.h)
  MergedWhole,      // whole unedited sources one after another, written from their bytes (merged_copy.h)
  MergedParts,      // runs of pages of several unedited sources, each run's copy (kept_pages_copy.h) merged
  KeptPagesUpdate,  // the kept-pages copy with additions: an update after the copy's bytes
  SignedUpdate,     // a signed source kept whole with additions: an update after its signed bytes
  AddedUpdate,      // an unsigned, whole-reading source kept whole with additions: an update after its bytes
  OverlayUpdate,    // such a source kept whole, cropped, numbered or stamped: an update of its pages after its bytes
  SourceCopy,       // a copy of one unedited source, pages deleted, through PDFium
  Imported,         // pages imported into a new document through PDFium, its catalog carried
};
// The road's name in the answer: "kept-pages", "merged", "merged-parts", "kept-pages-update",
// "signed-update", "update", "overlay-update", "source-copy", "imported".
std::string_view save_road_name(SaveRoad road);

// The open sources of a plan by their ids.
using Sources = std::map<std::uint32_t, core::OwnedDocument*>;

// What one save works with, for the roads of the table.
struct SaveJob {
  const EditPlan& plan;
  const Sources& sources;
  const SignatureSet& signatures;
  OutputFile& file;
  std::optional<core::CarryAhead>& ahead;  // a merge's carry; it frees what it read after the file is committed
  core::SourceReads& reads;                // the sources' bytes, read once for the save; outlives `ahead`
  core::PassWarnings& warnings;
  std::optional<CopyAhead>& copy_ahead;      // the kept-pages copy made while the source loaded (kept_copy_ahead.h)
  std::optional<MergedAhead>& merged_ahead;  // the merged copy made while the sources loaded (the same)
  const core::pdf::PdfiumLock& lock;
};

// The file written by the first road of the table that takes the plan; the road that did.
core::Result<SaveRoad> write_by_road(SaveJob& job);

}  // namespace quorvan::plan
