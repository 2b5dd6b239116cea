#pragma once
// apply_plan: the one way a PDF is saved. Composes a new document from pages of open documents, hands it to
// the plan engine, which writes it into a temporary file beside the target, and moves that file over the
// target. No open document changes, and no existing file is written in place: the target is replaced
// whole or not at all.
//
// The caller (the host) holds the registry mutex, then the signature-library mutex, for the whole call;
// apply_plan takes PDFIUM_LOCK itself from composition until the output document is closed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/json_write.h"
#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"
#include "pdf-core/editing/signature_image.h"
#include "pdf-core/plan/edit_plan.h"

namespace quorvan::plan {

struct PlanResult {
  std::string path;            // the `path` argument as received
  std::uint64_t byte_len = 0;  // size of the target after the move
  std::uint64_t page_count = 0;
  std::string road;                   // which way the file was written (save_road_name)
  std::vector<std::string> warnings;  // what the passes over the written bytes could not do
};

// One import call: pages of one source in plan order, none twice.
struct ImportBatch {
  std::uint32_t source = 0;
  std::vector<std::uint32_t> pages;
  bool operator==(const ImportBatch&) const = default;
};

// How the plan's pages are imported: the batches, appended one after the other, and for each planned page
// the index it has in the document so composed (the order the pages are then arranged in).
struct PageImports {
  std::vector<ImportBatch> batches;
  std::vector<std::int32_t> order;
  bool operator==(const PageImports&) const = default;
};

struct SingleSource {
  std::uint32_t source = 0;
  std::vector<std::uint32_t> pages;  // strictly ascending
};

// True when the plan keeps every page as it stands and only adds to it: no turn, no object edit, no cover,
// no numbering, no crop, no change to a comment of the file. Such a save of a signed document is written as
// an update that keeps its signatures valid; any other save of it rewrites the file and the signatures no
// longer hold.
bool plan_only_adds(const EditPlan& plan);
// Whether the plan does nothing but take pages, unturned.
bool plan_only_takes_pages(const EditPlan& plan);

// Present when every entry names the first entry's source with strictly ascending page indices.
std::optional<SingleSource> single_source_pages(const std::vector<PlannedPage>& pages);
// The sources of a plan that takes every page of two or more sources, each once, whole and in order, with
// the pages each holds; none for any other plan.
std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> whole_sources_in_order(const EditPlan& plan);
// One batch per source (a page planned again opens a further batch of its source), so that the pages of a
// source, in whatever order, share one copy of their resources.
PageImports plan_page_imports(const std::vector<PlannedPage>& pages);

// The command body. Errors are CoreErrors; move and target-metadata failures are Io.
core::Result<PlanResult> apply_plan(core::DocumentRegistry& registry,
                                    const std::map<std::uint32_t, core::SignatureImage>& library, const EditPlan& plan,
                                    const std::string& path);

}  // namespace quorvan::plan

template <>
struct quorvan::json::Fields<quorvan::plan::PlanResult> {
  using T = quorvan::plan::PlanResult;
  static constexpr auto list =
      std::make_tuple(field("path", &T::path), field("byteLen", &T::byte_len), field("pageCount", &T::page_count),
                      field("road", &T::road), field("warnings", &T::warnings));
};
