/*
 * Carries out an edit plan and answers questions about its shape. apply_plan resolves the source
 * documents and signatures, opens the output file, checks the plan, has write_by_road fill the
 * file under the PDFium lock, then flushes and commits it. The other functions read only the plan:
 * they tell whether it merely adds or takes pages, whether its pages form one ascending run or
 * several sources joined end to end, and how its pages group into import batches.
 */
#include "pdf-core/plan/apply_plan.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "base/text/text_format.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/plan/output_file.h"
#include "pdf-core/plan/plan_engine.h"
#include "pdf-core/plan/save_roads.h"

namespace quorvan::plan {
namespace pdf = core::pdf;
using core::CoreError;
using core::fail;
using core::Status;

namespace {

// The checks made before any PDF work, in their order.
Status check_plan(const EditPlan& plan, const SignatureSet& signatures) {
  const std::uint64_t n = plan.pages.size();
  // With no pages planned, any item that names a page fails here first, so the empty-plan message
  // below is reached only by a plan without such items.
  auto page_ok = [&](std::uint64_t page) -> Status {
    if (page >= n)
      return fail(CoreError::no_such_page(static_cast<std::uint32_t>(page), static_cast<std::uint32_t>(n)));
    return {};
  };
  for (const auto& s : plan.stamps) {
    if (auto st = page_ok(s.page); !st) return st;
    if (!signatures.contains(s.signature)) {
      return fail(error_no_signature(s.signature));
    }
  }
  for (const auto& m : plan.markups) {
    if (auto st = page_ok(m.page); !st) return st;
  }
  for (const auto& o : plan.objects) {
    if (auto st = page_ok(o.page); !st) return st;
  }
  for (const auto& a : plan.annotations) {
    if (auto st = page_ok(a.page); !st) return st;
  }
  // Each file comment once: two changes of one annotation would each act on what the other left.
  std::set<std::pair<std::uint64_t, std::uint32_t>> named;
  // The key is page and index together: comment 3 may be named on pages 0 and 1, but not twice on
  // page 0.
  for (const auto& c : plan.file_comments) {
    if (auto st = page_ok(c.page); !st) return st;
    if (!named.emplace(c.page, c.index).second) {
      return fail(CoreError::malformed(
          base::fill("примечание {} страницы {} названо в плане дважды", c.index + 1, c.page + 1)));
    }
  }
  if (auto st = check_rotations(plan.pages); !st) return st;
  if (n == 0) return fail(CoreError::malformed("план пустой: в документе не осталось ни одной страницы"));
  return {};
}

}  // namespace

bool plan_only_adds(const EditPlan& plan) {
  // Full turns count as no turn: 360 passes, 90 does not.
  for (const auto& p : plan.pages)
    if (p.rotation_deg % 360 != 0) return false;
  for (const auto& m : plan.markups)
    if (m.kind == MarkupKind::Cover) return false;
  // File comments are changed by a pass that rewrites the whole file.
  return plan.objects.empty() && !plan.numbering && !plan.crop && plan.file_comments.empty();
}

// Lists that plan_only_adds accepts, such as stamps and fills, are tested here; the call to it at
// the end is what rejects turned pages.
bool plan_only_takes_pages(const EditPlan& plan) {
  return plan.stamps.empty() && plan.markups.empty() && plan.objects.empty() && plan.annotations.empty() &&
         plan.fills.empty() && plan.inks.empty() && plan.callouts.empty() && !plan.numbering && !plan.crop &&
         plan.file_comments.empty() && plan_only_adds(plan);
}

std::optional<SingleSource> single_source_pages(const std::vector<PlannedPage>& pages) {
  if (pages.empty()) return std::nullopt;
  SingleSource out{pages.front().source, {}};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].source != out.source) return std::nullopt;
    // Strict ascent rules out repeats as well as reordering: 0, 2, 5 passes, while 0, 2, 2 and 3,
    // 1 give none.
    if (i > 0 && pages[i].page_index <= pages[i - 1].page_index) return std::nullopt;
    out.pages.push_back(pages[i].page_index);
  }
  return out;
}

std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> whole_sources_in_order(const EditPlan& plan) {
  // Each run is a source and the pages counted so far, which is also the next index expected.
  // Pages 7:0, 7:1, 9:0 give (7, 2), (9, 1). The counts come from the plan alone; no document is
  // consulted.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  std::set<std::uint32_t> used;
  for (const auto& p : plan.pages) {
    if (runs.empty() || runs.back().first != p.source) {
      // A source met again after another one has begun would need a second run, so the plan is
      // refused.
      if (!used.insert(p.source).second) return std::nullopt;
      runs.emplace_back(p.source, 0);
    }
    if (p.page_index != runs.back().second++) return std::nullopt;
  }
  if (runs.size() < 2) return std::nullopt;
  return runs;
}

// Works in two passes, because a batch's starting index is known only once all batches are filled.
// Pages A0, B0, A1, A0 make batches A[0,1], B[0], A[0] and batch numbers 0, 1, 0, 2; the starts
// are 0, 2, 3, so order ends as 0, 2, 1, 3.
PageImports plan_page_imports(const std::vector<PlannedPage>& pages) {
  PageImports out;
  std::vector<std::set<std::uint32_t>> taken;
  for (const auto& p : pages) {
    // Finds the first batch of this source that lacks the page. `taken` runs parallel to
    // out.batches, so both must grow together.
    std::size_t b = 0;
    while (b < out.batches.size() && (out.batches[b].source != p.source || taken[b].contains(p.page_index))) ++b;
    if (b == out.batches.size()) {
      out.batches.push_back({p.source, {}});
      taken.emplace_back();
    }
    out.batches[b].pages.push_back(p.page_index);
    taken[b].insert(p.page_index);
    out.order.push_back(static_cast<std::int32_t>(b));  // the batch for now; turned into an index below
  }
  std::vector<std::int32_t> start(out.batches.size(), 0), next(out.batches.size(), 0);
  for (std::size_t b = 1; b < out.batches.size(); ++b) {
    start[b] = start[b - 1] + static_cast<std::int32_t>(out.batches[b - 1].pages.size());
  }
  // Pages entered each batch in plan order, so counting up from the batch's start gives each its
  // own index.
  for (auto& o : out.order) {
    const auto b = static_cast<std::size_t>(o);
    o = start[b] + next[b]++;
  }
  return out;
}

// Locals are destroyed in reverse order, so `ahead` goes before `reads`, whose bytes its worker
// may still be using. Keep that declaration order on any change.
core::Result<PlanResult> apply_plan(core::DocumentRegistry& registry,
                                    const std::map<std::uint32_t, core::SignatureImage>& library, const EditPlan& plan,
                                    const std::string& path) {
  // Made before the sources are reached, which waits for their loads.
  std::optional<CopyAhead> copy_ahead = plan::copy_ahead(registry, plan);
  std::optional<MergedAhead> merged_ahead = plan::merged_ahead(registry, plan);
  std::set<std::uint32_t> source_ids;
  for (const auto& p : plan.pages) source_ids.insert(p.source);
  Sources sources;
  for (std::uint32_t id : source_ids) {
    auto doc = core::registry_get(registry, id);
    if (!doc) return fail(doc.error());
    sources.emplace(id, *doc);
  }
  std::set<std::uint32_t> signature_ids;
  for (const auto& s : plan.stamps) signature_ids.insert(s.signature);
  SignatureSet signatures;
  // The set keeps pointers into `library`, which must therefore stay unchanged until the call
  // ends. An unknown document or signature fails before any temporary file is created.
  for (std::uint32_t id : signature_ids) {
    auto it = library.find(id);
    if (it == library.end()) return fail(CoreError::malformed(base::fill("подпись {} не найдена в библиотеке", id)));
    signatures.emplace(id, &it->second);
  }

  auto file = OutputFile::create(path);
  if (!file) return fail(file.error());
  // From here every failure drops `file`, which removes the temporary file.
  if (auto st = check_plan(plan, signatures); !st) return fail(st.error());
  // The sources' bytes, which the carry's worker reads until `ahead` is gone.
  core::SourceReads reads;
  // A merge's carry; it frees what it read beside the check, flush and rename of the written file.
  std::optional<core::CarryAhead> ahead;
  core::PassWarnings warnings;
  SaveRoad road = SaveRoad::Imported;
  {
    // The inner scope releases PDFium before the flush and rename, so other users of it need not
    // wait for the disk. The mutex is not recursive: code called with this lock held must not take
    // it again.
    pdf::PdfiumLock lock;
    SaveJob job{plan, sources, signatures, *file, ahead, reads, warnings, copy_ahead, merged_ahead, lock};
    auto wrote = write_by_road(job);
    if (!wrote) return fail(wrote.error());
    road = *wrote;
  }
  // Flushing comes first, so a write error that shows up only here leaves the target untouched.
  if (auto st = file->flush(); !st) return fail(st.error());
  if (auto st = file->commit(); !st) return fail(st.error());
  // The size is read from the target after the move; an error here is reported although the target
  // has already been replaced.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fail(CoreError::io_errno(errno));
  return PlanResult{path, static_cast<std::uint64_t>(info.st_size), plan.pages.size(),
                    std::string(save_road_name(road)), std::move(warnings.texts)};
}

}  // namespace quorvan::plan
