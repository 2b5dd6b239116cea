#include "pdf-core/plan/phases/phases.h"

#include "pdf-core/document/pdf_date.h"
#include "pdf-core/fonts/font_text.h"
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

struct Subtype {
  int value;
  bool interior;
  bool text_markup;
};
Subtype subtype_of(AnnotationKind k) {
  switch (k) {
    case AnnotationKind::Highlight: return {9, true, true};
    case AnnotationKind::Underline: return {10, false, true};
    case AnnotationKind::Strikeout: return {12, false, true};
    case AnnotationKind::Squiggly: return {11, false, true};
    case AnnotationKind::Note: return {1, false, false};
    case AnnotationKind::Square: return {5, true, false};
  }
  return {5, true, false};
}

}  // namespace

Status add_annotations(pdf::PdfDocument& output, const std::vector<Annotation>& annotations,
                       const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api();
  for (const auto& a : annotations) {
    auto g = geometry_of(output, a.page, lock);
    if (!g) return fail(g.error());
    const pdf::Rect r = a.kind == AnnotationKind::Note
                            ? shown_to_page_rect_pt(*g, a.x * g->shown_width(), a.y * g->shown_height(), 20, 20)
                            : shown_to_page_rect(*g, a.x, a.y, a.width, a.height, 1.0f);
    const std::uint8_t alpha = alpha_of(a.opacity);
    const Subtype sub = subtype_of(a.kind);
    pdf::Page page = load_output_page(output, a.page);
    if (!page) return fail(pdfium_refused());
    pdf::Annot h{api.FPDFPage_CreateAnnot(page.get(), sub.value)};
    if (!h) return fail(pdfium_refused());
    auto write = [&](const char* key, std::string_view text) {
      return write_annotation_string(h.get(), key, text, lock);
    };
    if (auto st = write("CreationDate", core::current_pdf_date()); !st) return st;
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
      const std::string_view author = core::trim_unicode_white_space(*a.author);
      if (!author.empty()) {
        if (auto st = write("T", author); !st) return st;
      }
    }
    if (!page.generate_content()) return fail(pdfium_refused());
  }
  return {};
}

}  // namespace quorvan::plan
