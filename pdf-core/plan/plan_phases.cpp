/*
 * Carries out a plan's object edits, markups, annotations and stamps on the output document
 * through PDFium. Markups and annotations come in fractions of the page as shown, so those phases
 * read the page's geometry first and turn each rectangle into unrotated page space before they
 * draw. Changes to a loaded page's objects reach the document only when its content is generated
 * again, which is why work on a page ends with generate_content. An error leaves the changes made
 * before it in the document.
 */
#include "pdf-core/plan/plan_phases.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "pdf-core/font_text.h"
#include "pdf-core/object_edit.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/pdf_date.h"
#include "pdf-core/plan/redaction.h"
#include "pdf-core/stamps.h"
#include "pdf-core/util/text_format.h"

namespace quorvan::plan {
namespace pdf = core::pdf;
using core::CoreError;
using core::fail;
using core::Status;

namespace {

// PDFium's own codes: the fill mode given to FPDFPath_SetDrawMode, and below it the two colour
// types of FPDFAnnot_SetColor.
constexpr int kFillWinding = 2;
constexpr int kColorTypeColor = 0;
constexpr int kColorTypeInterior = 1;

using pdf::pdfium_refused;

// An index past INT32_MAX gives an empty page, since PDFium takes an int and the cast would name
// another page. Callers treat an empty page as a PDFium refusal.
pdf::Page load(pdf::PdfDocument& doc, std::uint64_t index) {
  if (index > static_cast<std::uint64_t>(INT32_MAX)) return pdf::Page();
  return pdf::load_page(doc.get(), static_cast<int>(index));
}

// The page is loaded for this reading alone and let go on return, so a caller that goes on to edit
// it loads it again.
core::Result<core::PageGeometry> geometry_of(pdf::PdfDocument& doc, std::uint64_t index,
                                             const pdf::PdfiumLock& lock) {
  pdf::Page page = load(doc, index);
  if (!page) return fail(pdfium_refused());
  return core::page_geometry(page.get(), lock);
}

// What add_annotations needs to know of a kind: `value` goes to FPDFPage_CreateAnnot, `interior`
// asks for the interior colour besides the main one, and `text_markup` asks for a quadrilateral
// besides the rectangle.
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
  // Reached only by a value outside the enumerators, which is then treated as a Square.
  return {5, true, false};
}

// Applies one edit other than a deletion to an object of a loaded page. It does not generate the
// content: the caller does that once, after all edits of the page. The object is named by its
// index in the page's current list, so nothing may be removed from the page before the last of
// these calls.
Status edit_one(pdf::Page& page, const ObjectEdit& e, const pdf::PdfiumLock& lock) {
  const int count = pdf::api().FPDFPage_CountObjects(page.get());
  if (count < 0 || e.object >= static_cast<std::uint32_t>(count)) {
    return fail(CoreError::malformed(util::fill("на странице нет объекта {} (всего {})", e.object, count < 0 ? 0 : count)));
  }
  pdf::FPDF_PAGEOBJECT obj = pdf::api().FPDFPage_GetObject(page.get(), static_cast<int>(e.object));
  if (!obj) return fail(pdfium_refused());
  return std::visit(
      [&](const auto& op) -> Status {
        using T = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<T, ObjectOp::Move>) {
          return core::move_object(page, obj, op.dx, op.dy, lock);
        } else if constexpr (std::is_same_v<T, ObjectOp::SetText>) {
          if (pdf::api().FPDFPageObj_GetType(obj) != pdf::FPDF_PAGEOBJ_TEXT) return fail(core::error_not_text_object());
          return core::set_object_text(page, obj, op.text, lock);
        } else if constexpr (std::is_same_v<T, ObjectOp::SetFill>) {
          return core::set_object_fill(page, obj, op.color, op.alpha, lock);
        } else if constexpr (std::is_same_v<T, ObjectOp::SetStroke>) {
          return core::set_object_stroke(page, obj, op.color, op.alpha, op.width, lock);
        } else if constexpr (std::is_same_v<T, ObjectOp::Resize>) {
          return core::resize_object(page, obj, op.width, op.height, lock);
        } else {
          // Delete lands here and does nothing, as apply_object_edits collects deletions and makes
          // them itself.
          return {};
        }
      },
      e.op.edit);
}

}  // namespace

// The shown position is measured from the lower left corner of the page as displayed. At 90 and
// 270 degrees the sides change places. For example, on a 600 x 800 page with its origin at 0 and
// turned by 90, px 100, py 50, sw 200, sh 30 give x0 = 600 - 50 - 30 = 520 and y0 = 100, a
// rectangle 30 wide and 200 high.
pdf::Rect shown_to_page_rect_pt(const core::PageGeometry& g, float px, float py, float sw, float sh) {
  const float ox = g.origin_x, oy = g.origin_y, uw = g.width, uh = g.height;
  float x0, y0, w, h;
  switch (g.rotation_deg) {
    case 90: x0 = ox + uw - py - sh, y0 = oy + px, w = sh, h = sw; break;
    case 180: x0 = ox + uw - px - sw, y0 = oy + uh - py - sh, w = sw, h = sh; break;
    case 270: x0 = ox + py, y0 = oy + uh - px - sw, w = sh, h = sw; break;
    default: x0 = ox + px, y0 = oy + py, w = sw, h = sh; break;
  }
  return pdf::normalized(x0, y0, x0 + w, y0 + h);
}

pdf::Rect shown_to_page_rect(const core::PageGeometry& g, float x, float y, float width, float height,
                             float min_side) {
  const float W = g.shown_width(), H = g.shown_height();
  // NaN is tested apart because std::max(NaN, min_side) would return NaN. Zero and negative sides
  // also become `min_side`: a width of 0.0005 on a page 600 points wide is 0.3, raised to 0.5 for
  // a markup. The corner is not clamped.
  auto side = [&](float v) { return std::isnan(v) ? min_side : std::max(v, min_side); };
  return shown_to_page_rect_pt(g, x * W, y * H, side(width * W), side(height * H));
}

Status apply_object_edits(pdf::PdfDocument& output, const std::vector<ObjectEdit>& edits,
                          const pdf::PdfiumLock& lock) {
  // Grouping by page lets each page be loaded and its content generated once, while edits of one
  // page keep their order from the plan.
  std::map<std::uint64_t, std::vector<const ObjectEdit*>> by_page;
  for (const auto& e : edits) by_page[e.page].push_back(&e);
  // The variable's presence counts, not its value: when it is set, the pages' content is not
  // generated after the edits.
  const bool regenerate = std::getenv("QUORVAN_NO_REGEN") == nullptr;
  for (const auto& [index, list] : by_page) {
    pdf::Page page = load(output, index);
    if (!page) return fail(pdfium_refused());
    if (auto st = core::type3_edit_guard(page, lock); !st) return st;
    // Deletions wait until the other edits are done, so that every index in the plan still names
    // the object it named at the start. The set also merges repeated deletions of one object.
    std::set<std::uint32_t> deletions;
    for (const ObjectEdit* e : list) {
      if (std::holds_alternative<ObjectOp::Delete>(e->op.edit)) {
        deletions.insert(e->object);
        continue;
      }
      if (auto st = edit_one(page, *e, lock); !st) return st;
    }
    // From the highest index down, so that a removal does not shift those still to come: with 2
    // and 5 to delete, taking 2 first would move object 5 to 4. An index past the end is skipped
    // here, while edit_one reports it as an error.
    for (auto it = deletions.rbegin(); it != deletions.rend(); ++it) {
      const int count = pdf::api().FPDFPage_CountObjects(page.get());
      if (count < 0 || *it >= static_cast<std::uint32_t>(count)) continue;
      pdf::FPDF_PAGEOBJECT obj = pdf::api().FPDFPage_GetObject(page.get(), static_cast<int>(*it));
      if (!obj || !pdf::api().FPDFPage_RemoveObject(page.get(), obj)) return fail(pdfium_refused());
      // A removed object belongs to the caller, no longer to the page, and has to be freed here.
      pdf::api().FPDFPageObj_Destroy(obj);
    }
    if (regenerate && !page.generate_content()) return fail(pdfium_refused());
  }
  return {};
}

// Draws each markup as a filled rectangle without a stroke, on top of what the page holds. The
// page is loaded anew for each markup, so later ones see the content written for earlier ones.
Status apply_markups(pdf::PdfDocument& output, const std::vector<Markup>& markups, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api();
  for (const auto& m : markups) {
    auto g = geometry_of(output, m.page, lock);
    if (!g) return fail(g.error());
    const pdf::Rect r = shown_to_page_rect(*g, m.x, m.y, m.width, m.height, 0.5f);
    // A cover first clears what lies under it. This page goes out of scope before the rectangle is
    // added to a fresh load below.
    if (m.kind == MarkupKind::Cover) {
      pdf::Page page = load(output, m.page);
      if (!page) return fail(pdfium_refused());
      if (auto st = clear_under_cover(output.get(), page, r, m.color, lock); !st) return st;
    }
    const std::uint8_t alpha = alpha_of(m.opacity);
    pdf::FPDF_PAGEOBJECT path = api.FPDFPageObj_CreateNewPath(r.left, r.bottom);
    if (!path) return fail(pdfium_refused());
    const bool made = api.FPDFPath_LineTo(path, r.left, r.top) && api.FPDFPath_LineTo(path, r.right, r.top) &&
                      api.FPDFPath_LineTo(path, r.right, r.bottom) && api.FPDFPath_Close(path) &&
                      api.FPDFPageObj_SetFillColor(path, m.color[0], m.color[1], m.color[2], alpha) &&
                      api.FPDFPath_SetDrawMode(path, kFillWinding, 0);
    // Until FPDFPage_InsertObject hands the path to the page, each failure has to destroy it here.
    if (!made) {
      api.FPDFPageObj_Destroy(path);
      return fail(pdfium_refused());
    }
    pdf::Page page = load(output, m.page);
    if (!page) {
      api.FPDFPageObj_Destroy(path);
      return fail(pdfium_refused());
    }
    api.FPDFPage_InsertObject(page.get(), path);
    if (!page.generate_content()) return fail(pdfium_refused());
  }
  return {};
}

Status add_annotations(pdf::PdfDocument& output, const std::vector<Annotation>& annotations,
                       const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api();
  for (const auto& a : annotations) {
    auto g = geometry_of(output, a.page, lock);
    if (!g) return fail(g.error());
    // A note ignores the width and height it was given and takes a fixed 20 x 20 points; other
    // kinds get sides of at least 1 point.
    const pdf::Rect r = a.kind == AnnotationKind::Note
                            ? shown_to_page_rect_pt(*g, a.x * g->shown_width(), a.y * g->shown_height(), 20, 20)
                            : shown_to_page_rect(*g, a.x, a.y, a.width, a.height, 1.0f);
    const std::uint8_t alpha = alpha_of(a.opacity);
    const Subtype sub = subtype_of(a.kind);
    pdf::Page page = load(output, a.page);
    if (!page) return fail(pdfium_refused());
    // Declared after `page`, so the annotation handle is released before the page it belongs to.
    pdf::Annot h{api.FPDFPage_CreateAnnot(page.get(), sub.value)};
    if (!h) return fail(pdfium_refused());
    auto write = [&](const char* key, std::string_view text) {
      return write_annotation_string(h.get(), key, text, lock);
    };
    if (auto st = write("CreationDate", core::current_pdf_date()); !st) return st;
    // A note gets its Contents entry even when the text is empty; the other kinds get one only for
    // a text that is not empty, further down.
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
      // An author of nothing but white space counts as none, and no T entry is written.
      const std::string_view author = core::trim_unicode_white_space(*a.author);
      if (!author.empty()) {
        if (auto st = write("T", author); !st) return st;
      }
    }
    if (!page.generate_content()) return fail(pdfium_refused());
  }
  return {};
}

// Looks up every stamp's image by its signature id and passes it on with its size. A missing id
// and a null image are the same error.
Status place_stamps(pdf::PdfDocument& output, const std::vector<Stamp>& stamps, const SignatureSet& signatures,
                    const pdf::PdfiumLock& lock) {
  for (const auto& s : stamps) {
    auto it = signatures.find(s.signature);
    if (it == signatures.end() || !it->second) {
      return fail(error_no_signature(s.signature));
    }
    const core::SignatureImage& img = *it->second;
    core::RgbaPixels pixels{img.rgba, img.width, img.height};
    if (auto st = core::place_signature_image(output, s, pixels, lock); !st) return st;
  }
  return {};
}

}  // namespace quorvan::plan
