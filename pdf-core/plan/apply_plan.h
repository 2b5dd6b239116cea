#pragma once
// apply_plan: the one way a PDF is saved. Composes a new document from pages of open documents, hands it to
// the plan engine, which writes it into a temporary file beside the target, and moves that file over the
// target. No open document changes, and no existing file is written in place: the target is replaced
// whole or not at all.
//
// The caller (the host) holds the registry mutex, then the signature-library mutex, for the whole call;
// apply_plan takes PDFIUM_LOCK itself from composition until the output document is closed.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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
};

// One run of consecutive pages of one source.
struct PageRun {
  std::uint32_t source = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  bool operator==(const PageRun&) const = default;
};

struct SingleSource {
  std::uint32_t source = 0;
  std::vector<std::uint32_t> pages;  // strictly ascending
};

// Present when every entry names the first entry's source with strictly ascending page indices.
std::optional<SingleSource> single_source_pages(const std::vector<PlannedPage>& pages);
// Consecutive entries of one source with consecutive indices joined into runs, in plan order.
std::vector<PageRun> group_page_runs(const std::vector<PlannedPage>& pages);

// The command body. Errors are CoreErrors; move and target-metadata failures are Io.
core::Result<PlanResult> apply_plan(core::DocumentRegistry& registry,
                                    const std::map<std::uint32_t, core::SignatureImage>& library,
                                    const EditPlan& plan, const std::string& path);

// The arguments read from the request's JSON text ({"plan": ..., "path": ...}); the outer error is the
// plain-text refusal of an argument, which the page receives in place of a CommandError.
std::expected<core::Result<PlanResult>, std::string> apply_plan_request(
    core::DocumentRegistry& registry, const std::map<std::uint32_t, core::SignatureImage>& library,
    std::string_view request_json);

}  // namespace quorvan::plan

template <>
struct quorvan::json::Fields<quorvan::plan::PlanResult> {
  using T = quorvan::plan::PlanResult;
  static constexpr auto list =
      std::make_tuple(field("path", &T::path), field("byteLen", &T::byte_len), field("pageCount", &T::page_count));
};
