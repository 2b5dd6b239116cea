/*
 * Changes page objects in the output document: position, text, fill, stroke, size and removal.
 * Edits are grouped by page, so each page is loaded once, passed through type3_edit_guard, edited
 * in list order, and only then loses its deleted objects and has its content regenerated. Objects
 * are named by their index on the page, which is why deletions wait for the page's other edits.
 * The first error ends the work and nothing done before it is undone.
 */
#include "pdf-core/plan/phases/phases.h"

#include <cstdlib>
#include <map>
#include <set>
#include <variant>

#include "base/text/text_format.h"
#include "pdf-core/editing/object_edit.h"
#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::plan {
namespace pdf = core::pdf;
using core::CoreError;
using core::fail;
using core::Status;

namespace {

using pdf::pdfium_refused;

Status edit_one(pdf::Page& page, const ObjectEdit& e, const pdf::PdfiumLock& lock) {
  const int count = pdf::api(lock).FPDFPage_CountObjects(page.get());
  // The sign is tested before the cast: a count of -1 turned unsigned would let nearly any index
  // through.
  if (count < 0 || e.object >= static_cast<std::uint32_t>(count)) {
    return fail(
        CoreError::malformed(base::fill("на странице нет объекта {} (всего {})", e.object, count < 0 ? 0 : count)));
  }
  pdf::FPDF_PAGEOBJECT obj = pdf::api(lock).FPDFPage_GetObject(page.get(), static_cast<int>(e.object));
  if (!obj) return fail(pdfium_refused());
  return std::visit(
      [&](const auto& op) -> Status {
        using T = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<T, ObjectOp::Move>) {
          return core::move_object(page, obj, op.dx, op.dy, lock);
        } else if constexpr (std::is_same_v<T, ObjectOp::SetText>) {
          if (pdf::api(lock).FPDFPageObj_GetType(obj) != pdf::FPDF_PAGEOBJ_TEXT)
            return fail(core::error_not_text_object());
          return core::set_object_text(page, obj, op.text, lock);
        } else if constexpr (std::is_same_v<T, ObjectOp::SetFill>) {
          return core::set_object_fill(page, obj, op.color, op.alpha, lock);
        } else if constexpr (std::is_same_v<T, ObjectOp::SetStroke>) {
          return core::set_object_stroke(page, obj, op.color, op.alpha, op.width, lock);
        } else if constexpr (std::is_same_v<T, ObjectOp::Resize>) {
          return core::resize_object(page, obj, op.width, op.height, lock);
        } else {
          return {};
        }
      },
      e.op.edit);
}

}  // namespace

Status apply_object_edits(pdf::PdfDocument& output, const std::vector<ObjectEdit>& edits, const pdf::PdfiumLock& lock) {
  std::map<std::uint64_t, std::vector<const ObjectEdit*>> by_page;
  for (const auto& e : edits) by_page[e.page].push_back(&e);
  // Being set at all is what counts, even to an empty string.
  const bool regenerate = std::getenv("QUORVAN_NO_REGEN") == nullptr;
  for (const auto& [index, list] : by_page) {
    pdf::Page page = load_output_page(output, index, lock);
    if (!page) return fail(pdfium_refused());
    if (auto st = core::type3_edit_guard(page, lock); !st) return st;
    // As a set, an object listed twice is removed once; a second removal by the same index would
    // take the object that slid into its place.
    std::set<std::uint32_t> deletions;
    for (const ObjectEdit* e : list) {
      if (std::holds_alternative<ObjectOp::Delete>(e->op.edit)) {
        deletions.insert(e->object);
        continue;
      }
      if (auto st = edit_one(page, *e, lock); !st) return st;
    }
    // Highest index first, since a removal shifts later objects down: with 2 and 5, removing 2
    // first would leave the old 5 at index 4.
    for (auto it = deletions.rbegin(); it != deletions.rend(); ++it) {
      const int count = pdf::api(lock).FPDFPage_CountObjects(page.get());
      // An index past the end is skipped here, while edit_one refuses it as malformed.
      if (count < 0 || *it >= static_cast<std::uint32_t>(count)) continue;
      pdf::FPDF_PAGEOBJECT obj = pdf::api(lock).FPDFPage_GetObject(page.get(), static_cast<int>(*it));
      if (!obj || !pdf::api(lock).FPDFPage_RemoveObject(page.get(), obj)) return fail(pdfium_refused());
      pdf::LooseObject removed(obj);  // off the page: ours to destroy
    }
    if (regenerate && !page.generate_content(lock)) return fail(pdfium_refused());
  }
  return {};
}

}  // namespace quorvan::plan
