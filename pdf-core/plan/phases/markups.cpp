#include "pdf-core/plan/phases/phases.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "pdf-core/save/save_bytes.h"
#include "pdf-core/editing/cover_content.h"
#include "pdf-core/editing/live_content_write.h"
#include "pdf-core/editing/redaction.h"
#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::plan {
namespace pdf = core::pdf;
using core::CoreError;
using core::fail;
using core::Status;

namespace {

using pdf::pdfium_refused;

constexpr int kFillWinding = 2;

bool has_cover(const std::vector<const Markup*>& list) {
  return std::any_of(list.begin(), list.end(), [](const Markup* m) { return m->kind == MarkupKind::Cover; });
}

// The document as saved now, read for the contents of the pages that covers change in place; none when
// it cannot be read (the covers then go PDFium's road).
std::unique_ptr<core::SavedPages> saved_pages(const pdf::PdfDocument& output,
                                              const std::optional<std::string>& password, const pdf::PdfiumLock& lock) {
  auto bytes = core::save_to_bytes(output, lock);
  if (!bytes) return nullptr;
  return core::SavedPages::read(std::move(*bytes), password);
}

// The page `index` of the saved file that the save writes from its source's content with its live edits
// (live_content_write.h); null for any other.
core::LiveRewrite* live_rewrite_of(core::LivePages* live, std::uint64_t index) {
  if (!live) return nullptr;
  for (core::LiveRewrite& r : live->rewrites)
    if (r.page == index) return &r;
  return nullptr;
}

// The live-edited page's content as the save writes it, read as one stream with the resources of its source
// page, which that content names; none when the source cannot be read. `read` keeps the sources read.
std::optional<core::PageContent> live_page_content(const core::LivePages& live, const core::LiveRewrite& r,
                                                   std::map<std::size_t, std::unique_ptr<core::SavedPages>>& read) {
  if (r.source >= live.sources.size()) return std::nullopt;
  auto [at, added] = read.try_emplace(r.source);
  if (added) at->second = core::SavedPages::read(live.sources[r.source].bytes, live.sources[r.source].password);
  if (!at->second) return std::nullopt;
  auto content = at->second->page(r.source_page);
  if (!content) return std::nullopt;
  content->joined = r.content;
  content->streams = 1;
  return content;
}

// A live-edited page whose markups went PDFium's road keeps PDFium's content, which has them.
void live_page_rebuilt(SaveMends& mends, std::uint64_t index) {
  std::erase_if(mends.live->rewrites, [&](const core::LiveRewrite& r) { return r.page == index; });
  if (mends.warnings) mends.warnings->note(core::warning_live_rebuilt_page(index + 1, core::LiveFall::Drawn));
}

}  // namespace

Status apply_markups(pdf::PdfDocument& output, const std::vector<Markup>& markups, const pdf::PdfiumLock& lock,
                     SaveMends& mends) {
  const auto& api = pdf::api(lock);
  // Each page loaded once, its markups drawn in the plan's order.
  std::map<std::uint64_t, std::vector<const Markup*>> by_page;
  for (const auto& m : markups) by_page[m.page].push_back(&m);
  std::unique_ptr<core::SavedPages> saved;
  for (const auto& [index, list] : by_page)
    if (!saved && (has_cover(list) || live_rewrite_of(mends.live, index)))
      saved = saved_pages(output, mends.password, lock);
  std::map<std::size_t, std::unique_ptr<core::SavedPages>> live_sources;
  for (const auto& [index, list] : by_page) {
    pdf::Page page = load_output_page(output, index, lock);
    if (!page) return fail(pdfium_refused());
    const core::PageGeometry g = core::page_geometry(page.get(), lock);
    const bool any_cover = has_cover(list);
    // A live-edited page: the markups are made in the content the save writes for it, and PDFium's streams
    // that draw them go after that content.
    core::LiveRewrite* live = live_rewrite_of(mends.live, index);
    std::optional<core::PageContent> content;
    if (live) {
      auto drawn = saved ? saved->page(static_cast<std::uint32_t>(index)) : std::nullopt;
      if (drawn) content = live_page_content(*mends.live, *live, live_sources);
      if (content) {
        live->own_streams = drawn->streams;
        live->own_joined = std::move(drawn->joined);
      } else {
        live_page_rebuilt(mends, index);
        live = nullptr;
      }
    }
    if (any_cover && saved && !live) content = saved->page(static_cast<std::uint32_t>(index));
    std::optional<core::PageCovers> covers;
    if (any_cover) covers.emplace(static_cast<std::uint32_t>(index), std::move(content), page, lock);
    std::set<int> reached;
    for (const Markup* m : list) {
      const pdf::Rect r = shown_to_page_rect(g, m->x, m->y, m->width, m->height, 0.5f);
      if (m->kind == MarkupKind::Cover) {
        if (auto st = core::clear_under_cover(output.get(), *covers, r, m->color, lock, reached); !st) return st;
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
      core::CoveredMarks& marks = mends.covered.emplace_back();
      marks.page = static_cast<std::uint32_t>(index);
      marks.reached.assign(reached.begin(), reached.end());
      const std::set<int> kept = covers->marked_content(lock);
      for (int mcid : reached)
        if (!kept.contains(mcid)) marks.gone.push_back(mcid);
      if (covers->in_place()) {
        auto rewrite = covers->rewrite();
        if (!rewrite) return fail(core::error_cover_not_written());
        mends.cover_rewrites.push_back(std::move(*rewrite));
      } else {
        if (mends.warnings) mends.warnings->note(core::warning_cover_rebuilt_page(index + 1));
        if (live) {
          live_page_rebuilt(mends, index);
          live = nullptr;
        }
      }
    }
    // Without a cover the content is taken as it is, wrapped in q/Q as a covered one is, so that what it
    // leaves set does not reach the shapes after it.
    if (live && !any_cover) {
      mends.cover_rewrites.push_back({static_cast<std::uint32_t>(index), 1, live->content, live->content, {}});
    }
    if (!page.generate_content(lock)) return fail(pdfium_refused());
  }
  return {};
}

}  // namespace quorvan::plan
