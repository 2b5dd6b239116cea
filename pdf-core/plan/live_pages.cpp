/*
 * Walks the plan's pages in output order and puts each one whose source page has a live-content
 * record either into `rewrites`, with its new content and the index of its source's bytes, or into
 * `rebuilt`, with a reason. The plan's object edits are looked at first, then the rewrite, the
 * source's bytes and the added objects; the first that rules the page out gives the reason.
 */
#include "pdf-core/plan/live_pages.h"

#include <set>
#include <variant>

#include "pdf-core/document/document_registry.h"
#include "pdf-core/editing/added_objects.h"
#include "pdf-core/editing/live_content.h"

namespace quorvan::plan {

core::LivePages live_pages_of(const EditPlan& plan, const std::map<std::uint32_t, core::OwnedDocument*>& sources,
                              const core::pdf::PdfiumLock& lock) {
  core::LivePages out;
  // From source id to its place in out.sources, so a source's bytes are read once for all its
  // pages: sources 7, 9, 7 give indices 0, 1, 0.
  std::map<std::uint32_t, std::size_t> source_index;
  for (std::size_t i = 0; i < plan.pages.size(); ++i) {
    const PlannedPage& p = plan.pages[i];
    auto it = sources.find(p.source);
    if (it == sources.end() || it->second->live_contents.empty()) continue;
    core::OwnedDocument& doc = *it->second;
    if (!doc.live_contents.contains(p.page_index)) continue;  // not edited: PDFium copies it as read
    const auto page = static_cast<std::uint32_t>(i);
    const bool drawn_into =
        std::any_of(plan.markups.begin(), plan.markups.end(), [&](const Markup& m) { return m.page == i; });
    std::set<std::uint32_t> deleted;
    bool other_edits = false;
    for (const ObjectEdit& e : plan.objects) {
      if (e.page != i) continue;
      if (std::holds_alternative<ObjectOp::Delete>(e.op.edit)) {
        deleted.insert(e.object);
      } else {
        other_edits = true;
      }
    }
    if (other_edits) {
      out.rebuilt.push_back({page, core::LiveFall::Edit});
      continue;
    }
    auto content = core::live_content_rewrite(doc, p.page_index, deleted, lock);
    if (!content) {
      out.rebuilt.push_back({page, core::live_content_fall(doc, p.page_index)});
      continue;
    }
    auto [at, added] = source_index.emplace(p.source, out.sources.size());
    if (added) {
      auto bytes = core::opened_bytes_of(doc);
      if (!bytes) {
        // The entry was made before the bytes were read; left in, it would send the source's next
        // page to an index that was never filled.
        source_index.erase(at);
        out.rebuilt.push_back({page, core::LiveFall::Content});
        continue;
      }
      out.sources.push_back({std::move(*bytes), doc.password});
    }
    auto drawn_after = core::added_objects_of(doc, p.page_index, deleted, content->content, lock);
    // Covers and shapes go after the page's own content in place (markups.cpp); beside added objects, whose
    // drawing is told apart in PDFium's content by their order, they go PDFium's road.
    if (drawn_into && drawn_after) {
      // A source pushed just above stays in out.sources: the map already points at it for later
      // pages.
      out.rebuilt.push_back({page, core::LiveFall::Drawn});
      continue;
    }
    out.rewrites.push_back({static_cast<std::uint32_t>(i), at->second, p.page_index, std::move(content->content),
                            std::move(content->states), std::move(drawn_after)});
    out.rewrites.back().fonts = std::move(content->fonts);
    out.rewrites.back().regenerated = std::move(content->regenerated);
  }
  return out;
}

}  // namespace quorvan::plan
