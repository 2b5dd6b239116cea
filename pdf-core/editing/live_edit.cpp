/*
 * Changes one object of an open document's page in memory, and tests whether a proposed cover cuts
 * through a form XObject. An edit runs under a single PDFium lock: the page is loaded, the kept
 * content and the edit guard come next, then the object's look is taken, the op applied, the
 * content regenerated and the look taken again, so that both looks can be recorded for the save.
 * Each step returns early on failure, which leaves the change unrecorded and the page unmarked.
 * The cover test changes nothing: it turns fractions of the shown page into a page-space rectangle
 * and compares that with each form's bounds.
 */
#include "pdf-core/editing/live_edit.h"

#include <algorithm>
#include <cmath>

#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/editing/live_content.h"
#include "pdf-core/editing/object_edit.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/pdf/rect.h"
#include "pdf-core/reading/objects.h"
#include "pdf-core/reading/objects_layer.h"

namespace quorvan::core {
namespace {

CoreError no_such_page(OwnedDocument& doc, std::uint32_t page, const pdf::PdfiumLock& lock) {
  // A negative count is raised to 0 first, since the cast would turn it into a huge number of
  // pages.
  return CoreError::no_such_page(page, static_cast<std::uint32_t>(std::max(doc.document.page_count(lock), 0)));
}

// The last branch takes whatever alternative is not named above it, today SetHidden; a new kind of
// op needs its own branch before it.
Status apply(pdf::Page& page, pdf::FPDF_PAGEOBJECT object, const LiveOp& op, const pdf::PdfiumLock& lock) {
  return std::visit(
      [&](const auto& o) -> Status {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, live_op::Move>) {
          return move_object(page, object, o.dx, o.dy, lock);
        } else if constexpr (std::is_same_v<T, live_op::SetFill>) {
          return set_object_fill(page, object, o.color, o.alpha, lock);
        } else if constexpr (std::is_same_v<T, live_op::SetStroke>) {
          return set_object_stroke(page, object, o.color, o.alpha, o.width, lock);
        } else if constexpr (std::is_same_v<T, live_op::Resize>) {
          return resize_object(page, object, o.width, o.height, lock);
        } else if constexpr (std::is_same_v<T, live_op::SetText>) {
          // set_object_text does not look at the object's type itself, so other kinds are turned
          // away here.
          if (pdf::api(lock).FPDFPageObj_GetType(object) != pdf::FPDF_PAGEOBJ_TEXT)
            return fail(error_not_text_object());
          return set_object_text(page, object, o.text, lock);
        } else {
          return move_object(page, object, 0, o.hidden ? kHiddenOffset : -kHiddenOffset, lock);
        }
      },
      op);
}

// The edges come back in order, which the comparisons in redaction_blocked depend on.
std::optional<pdf::Rect> bounds(pdf::FPDF_PAGEOBJECT o, const pdf::PdfiumLock& lock) {
  float l = 0, b = 0, r = 0, t = 0;
  if (!pdf::api(lock).FPDFPageObj_GetBounds(o, &l, &b, &r, &t)) return std::nullopt;
  return pdf::normalized(l, b, r, t);
}

}  // namespace

Status edit_object_live(OwnedDocument& doc, std::uint32_t page_index, std::uint32_t object, const LiveOp& op) {
  pdf::PdfiumLock lock;
  mark_live_edited(doc, lock);

  pdf::Page page = pdf::load_page_at(doc.document.get(), page_index, lock);
  if (!page) return fail(no_such_page(doc, page_index, lock));
  const int count = pdf::api(lock).FPDFPage_CountObjects(page.get());
  // The sign is tested before the cast, or a count of -1 would let almost any index through.
  if (count < 0 || object >= static_cast<std::uint32_t>(count)) return fail(error_no_such_object(object));

  // Read once here and acted on again at the end: the page is marked only after everything
  // succeeded, so a failed first edit is guarded afresh next time.
  const bool first_edit = !page_was_edited(doc, static_cast<int>(page_index));
  LiveContent& content = live_content_for(doc, page_index, page, first_edit, lock);
  if (auto st = begin_page_edit(page, first_edit, lock); !st) return st;
  pdf::FPDF_PAGEOBJECT target = pdf::api(lock).FPDFPage_GetObject(page.get(), static_cast<int>(object));
  if (!target) return fail(pdf::pdfium_refused());
  // Must precede apply, which changes this same object in place.
  ObjectLook before = object_look(target, lock);
  if (std::holds_alternative<live_op::SetText>(op)) before.text = text_object_text(page.get(), target, lock);
  if (auto st = apply(page, target, op, lock); !st) return st;
  // begin_page_edit set regeneration to on request; the request is made here, once per op, even
  // where a resize took three transforms.
  if (!page.generate_content(lock)) return fail(pdf::pdfium_refused());
  record_live_edit(content, object, op, before, object_look(target, lock));
  refresh_live_view(doc, page_index, lock);
  if (first_edit) mark_page_edited(doc, static_cast<int>(page_index));
  return {};
}

Result<bool> redaction_blocked(OwnedDocument& doc, std::uint32_t page_index, float x, float y, float width,
                               float height) {
  pdf::PdfiumLock lock;
  pdf::Page page = pdf::load_page_at(doc.document.get(), page_index, lock);
  if (!page) return fail(no_such_page(doc, page_index, lock));
  const PageGeometry g = page_geometry(page.get(), lock);
  const float W = g.width, H = g.height;
  const bool turned = g.rotation_deg == 90 || g.rotation_deg == 270;
  // On a page turned by 90 or 270 the shown height runs along the page's own width, so the two
  // extents swap.
  const float A = turned ? W : H, B = turned ? H : W;
  auto at_least_zero = [](float v) { return v > 0 ? v : 0.0f; };  // NaN counts as 0
  const float ey = at_least_zero(height * A), ex = at_least_zero(width * B);
  float x0 = 0, y0 = 0, dx = 0, dy = 0;
  // Fractions count from the shown page's lower left corner. With W 600, H 800, origin 0 and a
  // turn of 90, x 0.1, y 0.2, width 0.3, height 0.1 give ex 240 and ey 60, so the cover spans 420
  // to 480 across and 80 to 320 up.
  switch (g.rotation_deg) {
    case 90:
      x0 = g.origin_x + W - y * W - ey, y0 = g.origin_y + x * H, dx = ey, dy = ex;
      break;
    case 180:
      x0 = g.origin_x + W - x * W - ex, y0 = g.origin_y + H - y * H - ey, dx = ex, dy = ey;
      break;
    case 270:
      x0 = g.origin_x + y * W, y0 = g.origin_y + H - x * H - ex, dx = ey, dy = ex;
      break;
    default:
      x0 = g.origin_x + x * W, y0 = g.origin_y + y * H, dx = ex, dy = ey;
      break;
  }
  const pdf::Rect cover = pdf::normalized(x0, y0, x0 + dx, y0 + dy);

  const int count = pdf::api(lock).FPDFPage_CountObjects(page.get());
  for (int i = 0; i < count; ++i) {
    pdf::FPDF_PAGEOBJECT o = pdf::api(lock).FPDFPage_GetObject(page.get(), i);
    if (!o || pdf::api(lock).FPDFPageObj_GetType(o) != pdf::FPDF_PAGEOBJ_FORM) continue;
    auto b = bounds(o, lock);
    if (!b) continue;
    // Touching edges count as inside: a form exactly as large as the cover does not block it.
    const bool inside =
        b->left >= cover.left && b->right <= cover.right && b->bottom >= cover.bottom && b->top <= cover.top;
    if (inside || !pdf::overlaps(*b, cover)) continue;
    if (form_has_text_in_rect(o, cover, 0, lock, true)) return true;
  }
  return false;
}

}  // namespace quorvan::core
