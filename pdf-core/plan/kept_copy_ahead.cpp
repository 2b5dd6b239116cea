#include "pdf-core/plan/kept_copy_ahead.h"

#include <utility>

#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_scan.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/save/kept_labels.h"
#include "pdf-core/save/kept_pages_copy.h"
#include "pdf-core/save/merged_copy.h"
#include "pdf-core/syntax/raw_page_tree.h"
#include "pdf-core/syntax/raw_pdf.h"

namespace quorvan::plan {

std::optional<std::string> kept_pages_file(core::raw::RawObjects& src, std::span<const std::uint32_t> keep,
                                           std::size_t page_count) {
  // The kept pages' labels go into the copy's catalog (kept_labels.h): an update after the copy would have qpdf
  // read the whole copy again. Labels qpdf cannot read are left to the PDFium road.
  std::optional<std::string> labels;
  if (keep.size() < page_count) {
    auto entry = core::kept_labels_entry(src, keep);
    if (!entry) return std::nullopt;
    labels = std::move(*entry);
  }
  return core::copy_keeping_pages(src, keep, page_count,
                                  labels ? std::optional<std::string_view>(*labels) : std::nullopt);
}

namespace {

// Source `id` when a copy may be made ahead from its open's reading: no live edits, no password, an open that
// answered from the file's bytes; null otherwise.
const core::OwnedDocument* read_early(const core::DocumentRegistry& registry, std::uint32_t id) {
  auto it = registry.documents().find(id);
  if (it == registry.documents().end()) return nullptr;
  const core::OwnedDocument& doc = *it->second;
  const core::ScannedFile* scan = doc.scan.get();
  if (doc.live_edited || doc.password || !scan || !scan->read || !scan->objects || !scan->stamp) return nullptr;
  return &doc;
}

}  // namespace

std::optional<CopyAhead> copy_ahead(const core::DocumentRegistry& registry, const EditPlan& plan) {
  if (!plan_only_takes_pages(plan)) return std::nullopt;
  auto single = single_source_pages(plan.pages);
  if (!single) return std::nullopt;
  const core::OwnedDocument* doc = read_early(registry, single->source);
  if (!doc) return std::nullopt;
  core::ScannedFile* scan = doc->scan.get();
  const std::size_t count = scan->page_count;
  if (count == 0 || single->pages.size() >= count) return std::nullopt;
  // A form's fields among the dropped pages, or a signature, send the save down PDFium's road: no copy is made
  // for it then.
  auto found = core::raw::catalog_pages(*scan->objects);
  if (!found || core::raw::dict_value(found->catalog_dict, "/AcroForm")) return std::nullopt;
  return CopyAhead{doc, &*scan->objects, count, kept_pages_file(*scan->objects, single->pages, count)};
}

std::optional<std::optional<std::string>> take_copy_ahead(std::optional<CopyAhead>& ahead,
                                                          const core::OwnedDocument& doc,
                                                          const core::raw::RawObjects& src, std::size_t page_count) {
  if (!ahead || ahead->source != &doc || ahead->objects != &src || ahead->page_count != page_count) {
    return std::nullopt;
  }
  std::optional<std::string> bytes = std::move(ahead->bytes);
  ahead.reset();
  return bytes;
}

std::optional<std::string> merged_file(std::span<const MergedAhead::Read> reads,
                                       std::span<const core::raw::RawObjects* const> readings) {
  std::vector<core::MergedSource> merged;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    // A signature's dictionary stands in plain bytes, /ByteRange and all: without the name there is none,
    // whether PDFium counts the field or only a widget holds it.
    if (reads[i].bytes.find("/ByteRange") != std::string_view::npos) return std::nullopt;
    merged.push_back({reads[i].bytes, reads[i].page_count, i < readings.size() ? readings[i] : nullptr});
  }
  return core::merge_whole_documents(merged);
}

std::optional<MergedAhead> merged_ahead(const core::DocumentRegistry& registry, const EditPlan& plan) {
  if (!plan_only_takes_pages(plan)) return std::nullopt;
  auto runs = whole_sources_in_order(plan);
  if (!runs) return std::nullopt;
  MergedAhead ahead;
  std::vector<const core::raw::RawObjects*> readings;
  for (const auto& [id, pages] : *runs) {
    const core::OwnedDocument* doc = read_early(registry, id);
    if (!doc) return std::nullopt;
    const core::ScannedFile* scan = doc->scan.get();
    if (scan->page_count != pages) return std::nullopt;
    ahead.reads.push_back({doc, scan->bytes.view(), scan->page_count});
    readings.push_back(&*scan->objects);
  }
  ahead.bytes = merged_file(ahead.reads, readings);
  return ahead;
}

std::optional<std::optional<std::string>> take_merged_ahead(std::optional<MergedAhead>& ahead,
                                                            std::span<const MergedAhead::Read> reads) {
  if (!ahead || ahead->reads.size() != reads.size()) return std::nullopt;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const MergedAhead::Read& a = ahead->reads[i];
    // The same bytes in the same room: the open's read, the file unchanged on disk since.
    if (a.source != reads[i].source || a.bytes.data() != reads[i].bytes.data() ||
        a.bytes.size() != reads[i].bytes.size() || a.page_count != reads[i].page_count) {
      return std::nullopt;
    }
  }
  std::optional<std::string> bytes = std::move(ahead->bytes);
  ahead.reset();
  return bytes;
}

}  // namespace quorvan::plan
