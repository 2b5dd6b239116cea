#include "pdf-core/plan/phases/phases.h"

#include <map>
#include <set>

#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/editing/redaction.h"

namespace quorvan::plan {
namespace pdf = core::pdf;
using core::CoreError;
using core::fail;
using core::Status;

namespace {

using pdf::pdfium_refused;

constexpr int kFillWinding = 2;

}  // namespace

Status apply_markups(pdf::PdfDocument& output, const std::vector<Markup>& markups, const pdf::PdfiumLock& lock,
                     std::vector<core::CoveredMarks>& covered) {
  const auto& api = pdf::api(lock);
  // Each page loaded once, its markups drawn in the plan's order.
  std::map<std::uint64_t, std::vector<const Markup*>> by_page;
  for (const auto& m : markups) by_page[m.page].push_back(&m);
  for (const auto& [index, list] : by_page) {
    pdf::Page page = load_output_page(output, index, lock);
    if (!page) return fail(pdfium_refused());
    const core::PageGeometry g = core::page_geometry(page.get(), lock);
    std::set<int> reached;
    bool any_cover = false;
    for (const Markup* m : list) {
      const pdf::Rect r = shown_to_page_rect(g, m->x, m->y, m->width, m->height, 0.5f);
      if (m->kind == MarkupKind::Cover) {
        if (auto st = core::clear_under_cover(output.get(), page, r, m->color, lock, reached); !st) return st;
        any_cover = true;
      }
      const std::uint8_t alpha = alpha_of(m->opacity);
      pdf::LooseObject owned(api.FPDFPageObj_CreateNewPath(r.left, r.bottom));
      pdf::FPDF_PAGEOBJECT path = owned.get();
      if (!path) return fail(pdfium_refused());
      const bool made = api.FPDFPath_LineTo(path, r.left, r.top) && api.FPDFPath_LineTo(path, r.right, r.top) &&
                        api.FPDFPath_LineTo(path, r.right, r.bottom) && api.FPDFPath_Close(path) &&
                        api.FPDFPageObj_SetFillColor(path, m->color[0], m->color[1], m->color[2], alpha) &&
                        api.FPDFPath_SetDrawMode(path, kFillWinding, 0);
      if (!made) return fail(pdfium_refused());
      api.FPDFPage_InsertObject(page.get(), owned.release());
    }
    if (any_cover) {
      core::CoveredMarks& marks = covered.emplace_back();
      marks.page = static_cast<std::uint32_t>(index);
      marks.reached.assign(reached.begin(), reached.end());
      const std::set<int> kept = core::page_marked_content(page, lock);
      for (int mcid : reached)
        if (!kept.contains(mcid)) marks.gone.push_back(mcid);
    }
    if (!page.generate_content(lock)) return fail(pdfium_refused());
  }
  return {};
}

}  // namespace quorvan::plan
