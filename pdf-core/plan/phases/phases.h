#pragma once
// The phases of the plan engine, in the order plan_engine.cpp runs them, one file each. Every phase
// expects the caller to hold PDFIUM_LOCK, loads the output pages it works on and closes them again, and
// stops at the first error.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf-core/annotations/annotations.h"
#include "pdf-core/annotations/review_marks.h"
#include "pdf-core/core_error.h"
#include "pdf-core/document/covered_structure.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/save/save_bytes.h"
#include "pdf-core/editing/cover_content.h"
#include "pdf-core/editing/live_content_write.h"
#include "pdf-core/editing/page_frames.h"
#include "pdf-core/editing/page_overlays.h"
#include "pdf-core/forms/button_fields.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/pdf/rect.h"
#include "pdf-core/plan/edit_plan.h"
#include "pdf-core/plan/output_file.h"
#include "pdf-core/plan/plan_engine.h"

namespace quorvan::plan {

// rotation.cpp. Each entry's extra rotation added to its page's stored rotation (refused unless every
// one is a multiple of 90 degrees).
core::Status rotate_pages(core::pdf::PdfDocument& output, const std::vector<PlannedPage>& pages,
                          const core::pdf::PdfiumLock& lock);

// fills.cpp. What the form fills leave to the save: whether a check box or radio button was handled (the
// save then goes through memory, the button repair and the settling of button_fields.h), and the radio
// groups.
struct ButtonFills {
  bool any = false;
  std::vector<core::RadioRequest> radios;
  // The text fields filled, whose appearances the save draws anew (field_appearance.h).
  std::vector<std::string> text_fields;
};

// Field values. Text fields get theirs at once; check boxes and radio buttons are marked and settled
// after the save. Malformed for a read-only field, a field of another kind, or a name that no field of
// the document has.
core::Result<ButtonFills> fill_fields(core::pdf::PdfDocument& output, const std::vector<FieldFill>& fills,
                                      const core::pdf::PdfiumLock& lock);

// What the phases leave to the save's passes over the written bytes (save.cpp).
struct SaveMends {
  // Callouts were added: the fonts their default appearances name go into the form's resources.
  bool text_annotations = false;
  // The pages covers lie on, with the marked content they reached, for the structure tree's texts.
  std::vector<core::CoveredMarks> covered;
  // The pages whose content covers change in place: the save writes the change (cover_content.h).
  std::vector<core::CoverRewrite> cover_rewrites;
  // The pages written from their sources' content with their live edits (live_content_write.h).
  // Markups drawn into such a page set where their streams begin, or take the page off when they go PDFium's road.
  core::LivePages* live = nullptr;
  // The annotations made for records marked done: each gets its Completed review reply.
  std::vector<core::ReviewMark> done;
  // The file's comments changed, tagged by their phase (file_comment_edits.h).
  std::span<const FileCommentEdit> file_comments;
  std::string comment_mark;  // the mark of their tags
  // Pages were dropped from a form in place: the fields they held go (pageless_fields.h).
  bool pageless_fields = false;
  // Page numbers and stamps for the save to draw around the pages' own content (page_overlays.h).
  core::PageOverlays overlays;
  // The passes a whole save's file takes from its sources, steps of the same session (OutputKind).
  std::function<std::vector<core::QpdfStep>(std::string_view saved)> finishing;
  // The written file's password, for the passes over an encrypted one.
  std::optional<std::string> password;
  // What the passes could not do.
  core::PassWarnings* warnings = nullptr;
};

// objects.cpp, markups.cpp (with the redaction under covers; each covered page goes into `covered`),
// annotations.cpp, stamps.cpp.
core::Status apply_object_edits(core::pdf::PdfDocument& output, const std::vector<ObjectEdit>& edits,
                                const core::pdf::PdfiumLock& lock);
core::Status apply_markups(core::pdf::PdfDocument& output, const std::vector<Markup>& markups,
                           const core::pdf::PdfiumLock& lock, SaveMends& mends);
// add_annotations adds to `done` the place of every annotation made for a record marked done.
core::Status add_annotations(core::pdf::PdfDocument& output, const std::vector<Annotation>& annotations,
                             const core::pdf::PdfiumLock& lock, std::vector<core::ReviewMark>* done = nullptr);
// With `overlays` place_stamps leaves the pages as they are and gives the stamps to the save to draw; a page
// whose frame `frames` knows is not loaded.
core::Status place_stamps(core::pdf::PdfDocument& output, const std::vector<Stamp>& stamps,
                          const SignatureSet& signatures, const core::pdf::PdfiumLock& lock,
                          core::PageOverlays* overlays = nullptr, const core::PageFrames* frames = nullptr);

// save.cpp. The whole document through PDFium's file-write interface into `sink`: a complete file with the
// document's output version when it has one, or, when `update` is set, the bytes it was opened from followed
// by an update section with what changed. A refused save or a failed write is Pdfium.
using core::ByteSink;
core::Status save_to_writer(const core::pdf::PdfDocument& document, const ByteSink& sink,
                            const core::pdf::PdfiumLock& lock, bool update = false);
// The saved document into `file`, through memory: buttons filled have their states repaired and their
// field values settled; the passes of `mends` and of the filled text fields run over the bytes, then it is
// packed into object streams when it can be (object_streams.h). With
// `update_after` (the size of the bytes the document was opened from) it is written as an update of those
// bytes, which stay as they were, so that the signatures over them stay valid; the passes that rewrite the
// whole file then do not run (the covered content itself stays in the signed bytes in any case).
// `unpacked`, when given, receives the bytes as they were before the packing, if they were packed (the
// same objects under the same numbers, the same trailer entries); it stays empty otherwise.
// The overlays of `mends` are drawn first; when they cannot be (qpdf does not read the pages as PDFium wrote
// them), nothing is written and `overlays_refused`, when given, is set.
core::Status write_output(const core::pdf::PdfDocument& output, const ButtonFills& buttons, const SaveMends& mends,
                          OutputFile& file, std::optional<std::uint64_t> update_after,
                          const core::pdf::PdfiumLock& lock, std::string* unpacked = nullptr,
                          bool* overlays_refused = nullptr);

// phase_pages.cpp: what several phases share.
// Output page `index`, or a null page when it does not exist.
core::pdf::Page load_output_page(core::pdf::PdfDocument& doc, std::uint64_t index, const core::pdf::PdfiumLock& lock);
// A rectangle given in fractions of the page as shown, in unrotated page space; each side at least
// `min_side` points (also when the product is not a number).
core::pdf::Rect shown_to_page_rect(const core::PageGeometry& g, float x, float y, float width, float height,
                                   float min_side);
// The same with the shown size given in points (a note's fixed 20 x 20).
core::pdf::Rect shown_to_page_rect_pt(const core::PageGeometry& g, float x, float y, float sw, float sh);
// An opacity as the alpha byte of a colour, the rule the ink and callout annotations use too.
using core::alpha_of;
// Writes `key` = `text` into an annotation, after writing "M" = the current time (pdf_date.h; unless `key`
// is "M").
core::Status write_annotation_string(core::pdf::FPDF_ANNOTATION annot, const char* key, std::string_view text,
                                     const core::pdf::PdfiumLock& lock);

}  // namespace quorvan::plan
