#pragma once
// The plan engine: every edit of a plan applied to a freshly composed output document in one fixed order
// (rotations, form fills, object edits, markups and covers, annotations, inks, callouts, numbering, crop,
// stamps), then the document written into the save's temporary file.
//
// Runs inside apply_plan with the registry, signature-library and PDFium locks held; takes no lock itself.
// The first error ends the engine; what earlier phases did stays in the output document, which the caller
// discards together with the temporary file.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "pdf-core/core_error.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdf/pdfium_lock.h"
#include "pdf-core/plan/button_fields.h"
#include "pdf-core/plan/edit_plan.h"
#include "pdf-core/plan/output_file.h"
#include "pdf-core/signature_image.h"

namespace quorvan::plan {

// Signature id -> the library's image, borrowed for one call.
using SignatureSet = std::map<std::uint32_t, const core::SignatureImage*>;
// Malformed for a stamp whose signature the set lacks.
core::CoreError error_no_signature(std::uint32_t id);

// Applies every phase to `output` (page i is the page that plan.pages[i] names) and writes the saved
// document into `file` from its start. Neither flushes nor closes the file, nor closes the document.
core::Status apply_edit_plan(const EditPlan& plan, core::pdf::PdfDocument& output, const SignatureSet& signatures,
                             OutputFile& file, const core::pdf::PdfiumLock& lock);

// Malformed naming the first entry whose extra rotation is not a multiple of 90 degrees.
core::Status check_rotations(const std::vector<PlannedPage>& pages);
// Phase 1: each entry's extra rotation added to its page's stored rotation (refused unless every one is a
// multiple of 90 degrees).
core::Status rotate_pages(core::pdf::PdfDocument& output, const std::vector<PlannedPage>& pages,
                          const core::pdf::PdfiumLock& lock);

// What the form fills leave to the save: whether a check box or radio button was handled (the save then
// goes through memory, the button repair and the settling of button_fields.h), and the radio groups.
struct ButtonFills {
  bool any = false;
  std::vector<RadioRequest> radios;
};

// Phase 2: field values. Text fields get theirs at once; check boxes and radio buttons are marked and
// settled after the save. Malformed for a read-only field, a field of another kind, or a name that no
// field of the document has.
core::Result<ButtonFills> fill_fields(core::pdf::PdfDocument& output, const std::vector<FieldFill>& fills,
                                      const core::pdf::PdfiumLock& lock);

// The whole document through PDFium's file-write interface into `sink` (a complete file, never an update);
// with the document's output version when it has one. A refused save or a failed write is Pdfium.
using ByteSink = std::function<core::Status(std::string_view block)>;
core::Status save_to_writer(const core::pdf::PdfDocument& document, const ByteSink& sink,
                            const core::pdf::PdfiumLock& lock);

// Writes `key` = `text` into an annotation, after writing "M" = the current time (pdf_date.h; unless `key`
// is "M").
core::Status write_annotation_string(core::pdf::FPDF_ANNOTATION annot, const char* key, std::string_view text,
                                     const core::pdf::PdfiumLock& lock);

}  // namespace quorvan::plan
