/*
 * Adds the plan's annotations to the output one by one: loads the page, turns the shown rectangle,
 * given as fractions of the page, into page coordinates, creates the annotation through PDFium and
 * fills in its entries, with the appearance after the colours. Translucent annotations are marked
 * for a step after the save, and those set as done are reported through `done` by page and index.
 * The first refusal ends the work, leaving the annotations made before it in `output`.
 */
#include "pdf-core/plan/phases/phases.h"

#include <algorithm>
#include <cmath>

#include "base/text/unicode.h"
#include "pdf-core/annotations/annotation_appearance.h"
#include "pdf-core/annotations/markup_blending.h"
#include "pdf-core/document/pdf_date.h"
#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::plan {
namespace pdf = core::pdf;
using core::CoreError;
using core::fail;
using core::Status;

namespace {

using pdf::pdfium_refused;

constexpr int kColorTypeColor = 0;
constexpr int kColorTypeInterior = 1;
constexpr int kFlagPrint = 4;
constexpr int kAppearanceNormal = 0;
constexpr float kNoteSide = 20;

struct Subtype {
  int value;
  bool interior;
  bool text_markup;
};
// `value` is PDFium's number for the annotation subtype, `interior` asks for a second, interior
// colour, and `text_markup` for quadrilaterals.
Subtype subtype_of(AnnotationKind k) {
  switch (k) {
    case AnnotationKind::Highlight:
      return {9, true, true};
    case AnnotationKind::Underline:
      return {10, false, true};
    case AnnotationKind::Strikeout:
      return {12, false, true};
    case AnnotationKind::Squiggly:
      return {11, false, true};
    case AnnotationKind::Note:
      return {1, false, false};
    case AnnotationKind::Square:
      return {5, true, false};
  }
  return {5, true, false};
}

}  // namespace

Status add_annotations(pdf::PdfDocument& output, const std::vector<Annotation>& annotations,
                       const pdf::PdfiumLock& lock, std::vector<core::ReviewMark>* done) {
  const auto& api = pdf::api(lock);
  for (const auto& a : annotations) {
    pdf::Page page = load_output_page(output, a.page, lock);
    if (!page) return fail(pdfium_refused());
    const auto g = core::page_geometry(page.get(), lock);
    // The shown rectangle in points, as shown_to_page_rect sizes it, for the rectangle and the appearance.
    const float W = g.shown_width(), H = g.shown_height();
    // Sides are at least one point: 0.001 of a 600 point width is 0.6 and becomes 1. NaN needs its
    // own test, since std::max(v, 1.0f) compares false and would return the NaN.
    auto side = [](float v) { return std::isnan(v) ? 1.0f : std::max(v, 1.0f); };
    const bool note = a.kind == AnnotationKind::Note;
    const float px = a.x * W, py = a.y * H;
    // A note is 20 by 20 points whatever width and height the plan gives; only its position is
    // taken from there.
    const float sw = note ? kNoteSide : side(a.width * W), sh = note ? kNoteSide : side(a.height * H);
    const pdf::Rect r = shown_to_page_rect_pt(g, px, py, sw, sh);
    const std::uint8_t alpha = alpha_of(a.opacity);
    const Subtype sub = subtype_of(a.kind);
    // Declared after `page`, so it is destroyed before the page it belongs to.
    pdf::Annot h{api.FPDFPage_CreateAnnot(page.get(), sub.value)};
    if (!h) return fail(pdfium_refused());
    auto write = [&](const char* key, std::string_view text) {
      return write_annotation_string(h.get(), key, text, lock);
    };
    if (auto st = write("CreationDate", core::current_pdf_date()); !st) return st;
    // A note gets /Contents even when its text is empty; the other kinds get it further down, only
    // when there is text.
    if (a.kind == AnnotationKind::Note) {
      if (auto st = write("Contents", a.contents); !st) return st;
    }
    const pdf::FS_RECTF rect{r.left, r.top, r.right, r.bottom};
    if (!api.FPDFAnnot_SetRect(h.get(), &rect)) return fail(pdfium_refused());
    if (sub.text_markup) {
      // Other viewers draw text markups from their quadrilaterals: upper left, upper right, lower left,
      // lower right.
      const pdf::FS_QUADPOINTSF quad{r.left, r.top, r.right, r.top, r.left, r.bottom, r.right, r.bottom};
      if (!api.FPDFAnnot_AppendAttachmentPoints(h.get(), &quad)) return fail(pdfium_refused());
    }
    if (auto st = write("M", core::current_pdf_date()); !st) return st;
    if (!api.FPDFAnnot_SetColor(h.get(), kColorTypeColor, a.color[0], a.color[1], a.color[2], alpha)) {
      return fail(pdfium_refused());
    }
    if (sub.interior &&
        !api.FPDFAnnot_SetColor(h.get(), kColorTypeInterior, a.color[0], a.color[1], a.color[2], alpha)) {
      return fail(pdfium_refused());
    }
    if (!a.contents.empty()) {
      if (auto st = write("Contents", a.contents); !st) return st;
    }
    if (a.author) {
      // An author of white space alone leaves /T out; the record for `done` below still gets the
      // plan's untrimmed author.
      const std::string_view author = base::trim_white_space(*a.author);
      if (!author.empty()) {
        if (auto st = write("T", author); !st) return st;
      }
    }
    // After the colours: PDFium refuses a colour once an appearance exists.
    const bool translucent = alpha < 255;
    const std::u16string ap =
        base::encode_utf16(core::annotation_appearance(a.kind, g, px, py, sw, sh, a.color, translucent));
    if (!api.FPDFAnnot_SetAP(h.get(), kAppearanceNormal, reinterpret_cast<pdf::FPDF_WIDESTRING>(ap.c_str()))) {
      return fail(pdfium_refused());
    }
    // The state the appearance names is given after the save (markup_blending.h).
    if (translucent) {
      // Only the key matters here, so its value is left empty.
      if (auto st = write(std::string(core::kTranslucentMark).c_str(), ""); !st) return st;
    }
    if (!api.FPDFAnnot_SetFlags(h.get(), kFlagPrint)) return fail(pdfium_refused());
    if (done && a.done) {
      // The index is asked for once the annotation is on the page; a negative one means PDFium did
      // not find it, and then no record is made, though the annotation stays.
      const int index = api.FPDFPage_GetAnnotIndex(page.get(), h.get());
      if (index >= 0) done->push_back({a.page, index, a.done_at, a.author});
    }
    // An annotation lives in the page's /Annots with its own appearance: the page's content stays as it is.
  }
  return {};
}

}  // namespace quorvan::plan
