#pragma once
// The plan engine: every edit of a plan applied to a freshly composed output document in one fixed order
// (rotations, form fills, object edits, markups and covers, annotations, inks, callouts, crop, numbering,
// stamps), then the document written into the save's temporary file. The phases live in phases/.
//
// Runs inside apply_plan with the registry, signature-library and PDFium locks held; takes no lock itself.
// The first error ends the engine; what earlier phases did stays in the output document, which the caller
// discards together with the temporary file.

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <optional>
#include <vector>

#include "pdf-core/core_error.h"
#include "pdf-core/editing/live_content_write.h"
#include "pdf-core/editing/page_overlays.h"
#include "pdf-core/save/pass_warnings.h"
#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/editing/signature_image.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/plan/edit_plan.h"
#include "pdf-core/plan/output_file.h"

namespace quorvan::plan {

// Signature id -> the library's image, borrowed for one call.
using SignatureSet = std::map<std::uint32_t, const core::SignatureImage*>;
// Malformed for a stamp whose signature the set lacks.
core::CoreError error_no_signature(std::uint32_t id);

// How the output is written.
struct OutputKind {
  // write_output's (save.cpp): the size of the signed bytes an update goes after.
  std::optional<std::uint64_t> update_after;
  // `output` is a form whose dropped pages were deleted from it in place, so their fields are still in it.
  bool dropped_form_pages = false;
  // What the written file opens with: an encrypted source's password, kept by its copy.
  std::optional<std::string> password;
  // write_output's (save.cpp): when set, receives the written bytes as they were before packing.
  std::string* unpacked = nullptr;
  // What the passes over the written bytes could not do.
  core::PassWarnings* warnings = nullptr;
  // The pages the save writes from their sources' content with their live edits (live_pages.h).
  core::LivePages* live = nullptr;
  // The bytes of the file `output` reads its pages from, as the save read them (SourceReads): the frames of
  // pages of one kind are read there instead of loading each page. Empty when not known.
  std::string_view pages_file;
  // write_output's (save.cpp): the passes a whole save's written file takes from its sources (labels, fonts,
  // encryption, version), made over the bytes its one qpdf session reads.
  std::function<std::vector<core::QpdfStep>(std::string_view saved)> finishing;
};

// Applies every phase to `output` (page i is the page that plan.pages[i] names) and writes the saved
// document into `file` from its start. Neither flushes nor closes the file, nor closes the document.
core::Status apply_edit_plan(const EditPlan& plan, core::pdf::PdfDocument& output, const SignatureSet& signatures,
                             OutputFile& file, const core::pdf::PdfiumLock& lock, const OutputKind& kind = {});

// The crop, numbers and stamps of the plan on `output`, the last phases of apply_edit_plan. With `overlays` the
// pages whose frames are known (by their kind in `pages_file`, OutputKind's, page_frames.h) stay as they are
// and what goes on them goes into `overlays` for the save; other pages are loaded and edited by PDFium.
// `all_left_to_save`, when given, is set when every edit went into `overlays`, before any is made: PDFium then
// changes nothing of `output`.
core::Status add_page_edits(const EditPlan& plan, core::pdf::PdfDocument& output, const SignatureSet& signatures,
                            const core::pdf::PdfiumLock& lock, core::PageOverlays* overlays,
                            std::string_view pages_file, bool* all_left_to_save = nullptr);

// Malformed naming the first entry whose extra rotation is not a multiple of 90 degrees.
core::Status check_rotations(const std::vector<PlannedPage>& pages);

}  // namespace quorvan::plan
