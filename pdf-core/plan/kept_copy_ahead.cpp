#include "pdf-core/plan/kept_copy_ahead.h"

#include <utility>

#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_scan.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/save/kept_labels.h"
#include "pdf-core/save/kept_pages_copy.h"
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

std::optional<CopyAhead> copy_ahead(const core::DocumentRegistry& registry, const EditPlan& plan) {
  if (!plan_only_takes_pages(plan)) return std::nullopt;
  auto single = single_source_pages(plan.pages);
  if (!single) return std::nullopt;
  auto it = registry.documents().find(single->source);
  if (it == registry.documents().end()) return std::nullopt;
  const core::OwnedDocument& doc = *it->second;
  core::ScannedFile* scan = doc.scan.get();
  if (doc.live_edited || doc.password || !scan || !scan->read || !scan->objects || !scan->stamp) return std::nullopt;
  const std::size_t count = scan->page_count;
  if (count == 0 || single->pages.size() >= count) return std::nullopt;
  // A form's fields among the dropped pages, or a signature, send the save down PDFium's road: no copy is made
  // for it then.
  auto found = core::raw::catalog_pages(*scan->objects);
  if (!found || core::raw::dict_value(found->catalog_dict, "/AcroForm")) return std::nullopt;
  return CopyAhead{&doc, &*scan->objects, count, kept_pages_file(*scan->objects, single->pages, count)};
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

}  // namespace quorvan::plan
