#include "pdf-core/plan/save_roads.h"

#include <algorithm>
#include <future>
#include <set>

#include "base/text/text_format.h"
#include "pdf-core/save/catalog_carry.h"
#include "pdf-core/save/encryption_copy.h"
#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/save/qpdf_update.h"
#include "pdf-core/save/kept_labels.h"
#include "pdf-core/save/kept_pages_copy.h"
#include "pdf-core/save/merged_copy.h"
#include "pdf-core/save/source_reads.h"
#include "pdf-core/document/open.h"
#include "pdf-core/document/open_layer.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_scan.h"
#include "pdf-core/syntax/raw_xref.h"
#include "pdf-core/save/strict_reading.h"
#include "pdf-core/save/written_mend.h"
#include "pdf-core/fonts/font_file.h"
#include "pdf-core/fonts/inserted_font_subsets.h"
#include "pdf-core/editing/page_import.h"
#include "pdf-core/editing/page_overlays.h"
#include "pdf-core/pdf/pdfium_api.h"
#include "pdf-core/pdf/pdfium_loader.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/fault_hook.h"
#include "pdf-core/plan/kept_copy_ahead.h"
#include "pdf-core/plan/live_pages.h"
#include "pdf-core/plan/output_file.h"
#include "pdf-core/plan/phases/phases.h"
#include "pdf-core/plan/plan_engine.h"
#include "pdf-core/reading/widget_signatures.h"

namespace quorvan::plan {
namespace pdf = core::pdf;
using core::CoreError;
using core::fail;
using core::Status;

namespace {

// The source document of id `id`; Malformed when the set lacks it.
core::Result<core::OwnedDocument*> source_of(const Sources& sources, std::uint32_t id) {
  auto it = sources.find(id);
  if (it == sources.end()) return fail(CoreError::malformed(base::fill("в наборе нет исходного документа {}", id)));
  return it->second;
}

// Every planned page must exist in its source: a page past the end would leave the output shorter than
// the plan (copy) or fail half way (import).
Status check_source_pages(const EditPlan& plan, const Sources& sources, const pdf::PdfiumLock& lock) {
  for (const auto& p : plan.pages) {
    auto source = source_of(sources, p.source);
    if (!source) return fail(source.error());
    const int count = (*source)->document.page_count(lock);
    if (p.page_index >= static_cast<std::uint32_t>(count)) {
      return fail(CoreError::no_such_page(p.page_index, static_cast<std::uint32_t>(count)));
    }
  }
  return {};
}

// The copy strategy: a second document read from the very bytes the source was opened from (its open
// file, or its source bytes), reduced to the kept pages. None when the source has neither.
core::Result<std::optional<pdf::PdfDocument>> copy_of_source(core::OwnedDocument& source, const SingleSource& single,
                                                             const pdf::PdfiumLock& lock) {
  if (auto st = pdf::pdfium_status(lock); !st) return fail(st.error());
  std::optional<core::LoadedPdf> loaded;
  if (const pdf::FileReader* reader = source.document.reader()) {
    auto copy = pdf::FileReader::from_descriptor(reader->fd(), reader->size());
    if (!copy) return fail(copy.error());
    auto owned = std::make_unique<pdf::FileReader>(std::move(*copy));
    auto r = core::open_with_reader(std::move(owned), source.label, reader->size(), source.password, lock);
    if (!r) return fail(r.error());
    loaded.emplace(std::move(*r));
  } else if (!source.source_bytes.bytes.empty()) {
    auto r = core::open_from_bytes(source.source_bytes, source.password, lock);
    if (!r) return fail(r.error());
    loaded.emplace(std::move(*r));
  } else {
    return std::optional<pdf::PdfDocument>();
  }
  pdf::PdfDocument out = std::move(loaded->document);
  std::vector<std::int32_t> keep(single.pages.begin(), single.pages.end());
  if (auto st = core::delete_pages(out, keep, lock); !st) return fail(st.error());
  return std::optional<pdf::PdfDocument>(std::move(out));
}

// The one source of a plan that keeps it whole and in order, without live edits, and only adds to it
// (annotations, fills, stamps, markings that remove nothing); null for any other plan.
core::OwnedDocument* source_kept_whole(const EditPlan& plan, const Sources& sources, const pdf::PdfiumLock& lock) {
  if (!plan_only_adds(plan)) return nullptr;
  auto single = single_source_pages(plan.pages);
  if (!single) return nullptr;
  auto it = sources.find(single->source);
  if (it == sources.end()) return nullptr;
  core::OwnedDocument& source = *it->second;
  if (source.live_edited || !source.document) return nullptr;
  if (single->pages.size() != static_cast<std::size_t>(source.document.page_count(lock))) return nullptr;
  return &source;
}

// The size of the bytes such a source was opened from, which its update is appended to; none without them.
std::optional<std::uint64_t> opened_size(const core::OwnedDocument& source) {
  if (const pdf::FileReader* reader = source.document.reader()) return reader->size();
  if (!source.source_bytes.bytes.empty()) return source.source_bytes.bytes.size();
  return std::nullopt;
}

// A signed source kept whole: its update is appended to its own bytes so that its signatures stay valid.
// The size of those bytes; none when the save rewrites the file.
std::optional<std::uint64_t> signed_update_base(const EditPlan& plan, const Sources& sources, core::SourceReads& reads,
                                                const pdf::PdfiumLock& lock) {
  core::OwnedDocument* source = source_kept_whole(plan, sources, lock);
  if (!source) return std::nullopt;
  if (pdf::api(lock).FPDF_GetSignatureCount(source->document.get()) <= 0) {
    auto bytes = reads.bytes(*source);
    if (!bytes || core::widget_signatures_in_bytes(*bytes, source->password).empty()) return std::nullopt;
  }
  return opened_size(*source);
}

// Whether an update can go after `bytes`, whose strict reading found `problem`: their cross-reference chain
// reads strictly and leads to their objects, all of generation 0, in a layout the byte syntax reads.
bool takes_update(std::string_view bytes, std::uint32_t problem_kinds) {
  constexpr std::uint32_t kChain = core::kind_bit(core::ProblemKind::Frame) |
                                   core::kind_bit(core::ProblemKind::CrossReference) |
                                   core::kind_bit(core::ProblemKind::ObjectPlace);
  if ((problem_kinds & kChain) != 0) return false;
  // PDFium's update writes the objects it changes under generation 0: a file with objects of a later
  // generation, or of a layout the byte syntax does not read, is written anew.
  const auto xref = core::raw::read_raw_xref(bytes);
  if (!xref || xref->hybrid_or_encrypted) return false;
  for (const auto& [number, row] : xref->rows)
    if (row.type == 1 && row.field3 != 0) return false;
  return true;
}

// An unsigned source kept whole, without a password, whose cross-reference chain reads strictly and leads
// to its objects: what the plan adds goes into an update after its bytes, which costs what changed instead
// of a rewrite of every object. A damaged source, which PDFium reads by rebuilding its cross-reference, is
// rewritten instead: an update would chain to the damage. What its objects lack (a dangling reference, a
// stream's length) stays as the source has it either way.
std::optional<std::uint64_t> added_update_base(const EditPlan& plan, const Sources& sources, core::SourceReads& reads,
                                               const pdf::PdfiumLock& lock) {
  core::OwnedDocument* source = source_kept_whole(plan, sources, lock);
  if (!source || source->password) return std::nullopt;
  auto bytes = reads.bytes(*source);
  auto kinds = reads.strict_kinds(*source);
  if (!bytes || !kinds || !takes_update(*bytes, *kinds)) return std::nullopt;
  return opened_size(*source);
}

// The highest version the sources' headers name ("1.7", "2.0"), empty when none names one.
std::string highest_version(const Sources& sources) {
  std::string out;
  for (const auto& [id, doc] : sources) {
    const pdf::FileReader* reader = doc->document.reader();
    const std::string head =
        reader ? reader->read_head(1024).value_or(std::string()) : doc->source_bytes.bytes.substr(0, 1024);
    out = std::max(out, core::header_version(head));
  }
  return out;
}

// The imported pages lose what hangs off them (outline, destinations, form): catalog_carry.h gives the sources'
// catalog entries to the written bytes of the composed document, its reading of the sources started at
// once beside PDFium's import. The sources' bytes are read there too, from the save's `reads`.
std::vector<core::CarryRead> carry_reads(const Sources& sources, core::SourceReads& reads) {
  std::vector<core::CarryRead> out;
  for (const auto& [id, doc] : sources) {
    const core::OwnedDocument* source = doc;
    // The carry reads on its own thread; the save's reads outlive it (SaveJob).
    out.push_back({[source, &reads]() -> std::optional<std::string_view> {
                     auto bytes = reads.bytes(*source);
                     if (!bytes) return std::nullopt;
                     return *bytes;
                   },
                   doc->password});
  }
  return out;
}

std::vector<core::CarriedPage> carried_pages(const EditPlan& plan, const Sources& sources) {
  std::map<std::uint32_t, std::size_t> slot;
  for (const auto& [id, doc] : sources) slot.emplace(id, slot.size());
  std::vector<core::CarriedPage> pages;
  for (const auto& p : plan.pages) pages.push_back({slot.at(p.source), p.page_index});
  return pages;
}

// Whether the carry can wait for the written file: no later phase reads what it carries or adds to what it
// joins again. Fills need the form; annotations, markings and stamps add to the pages' annotations and the
// form's resources, and covers clear what the structure tree says of them.
bool carry_waits_for_save(const EditPlan& plan) {
  return plan.fills.empty() && plan.markups.empty() && plan.annotations.empty() && plan.inks.empty() &&
         plan.callouts.empty() && plan.stamps.empty();
}

// The carry done before the later phases: the composed document is written out, carried and read back as
// the output. `holder` keeps the bytes it is read from.
Status carry_catalog_into(pdf::PdfDocument& out, core::CarryAhead& ahead, std::unique_ptr<core::DocumentBytes>& holder,
                          const pdf::PdfiumLock& lock) {
  std::string composed;
  auto st = save_to_writer(
      out,
      [&](std::string_view block) -> Status {
        composed.append(block);
        return {};
      },
      lock);
  if (!st) return st;
  auto carried = ahead.carry(composed);
  if (!carried) return {};
  auto kept = std::make_unique<core::DocumentBytes>(core::DocumentBytes{std::move(*carried), {}});
  auto reopened = core::open_from_bytes(*kept, std::nullopt, lock);
  // Should PDFium refuse what qpdf wrote, the document stays as PDFium composed it.
  if (!reopened) return {};
  const std::optional<int> version = out.output_version();
  out = std::move(reopened->document);
  if (version) out.set_output_version(*version);
  holder = std::move(kept);
  return {};
}

// The carry done after the save: the update section goes after what was written, read from the bytes as
// they were before the packing when there are such.
Status carry_catalog_onto(OutputFile& file, core::CarryAhead& ahead, std::string_view unpacked) {
  auto carried = ahead.carry(file.written(), unpacked);
  if (!carried) return {};
  if (carried->starts_with(file.written())) return file.write(std::string_view(*carried).substr(file.written().size()));
  return file.rewrite(*carried);
}

// A composed document: its pages imported from the sources, saved with the highest version of theirs. The
// catalog is carried at once unless `carry_later`.
core::Result<pdf::PdfDocument> import_into_new(const EditPlan& plan, const Sources& sources,
                                               std::unique_ptr<core::DocumentBytes>& holder, bool carry_later,
                                               core::CarryAhead& ahead, const pdf::PdfiumLock& lock) {
  auto out = core::new_document(lock);
  if (!out) return fail(out.error());
  const std::string version = highest_version(sources);
  if (version.size() == 3 && version > "1.7") out->set_output_version((version[0] - '0') * 10 + (version[2] - '0'));
  const PageImports imports = plan_page_imports(plan.pages);
  std::int32_t at = 0;
  for (const ImportBatch& batch : imports.batches) {
    auto source = source_of(sources, batch.source);
    if (!source) return fail(source.error());
    const std::vector<std::int32_t> indices(batch.pages.begin(), batch.pages.end());
    if (auto st = core::import_page_list(*out, **source, indices, at, lock); !st) return fail(st.error());
    at += static_cast<std::int32_t>(indices.size());
  }
  if (auto st = core::arrange_pages(*out, imports.order, lock); !st) return fail(st.error());
  if (carry_later) return std::move(*out);
  if (auto st = carry_catalog_into(*out, ahead, holder, lock); !st) return fail(st.error());
  return std::move(*out);
}

// The output document: on the copy roads the one source read again with pages deleted, else the pages
// imported into a new document. `carry_later` is set when its catalog is still to be carried onto the
// written file by `ahead`, which an imported output starts.
core::Result<pdf::PdfDocument> compose(const EditPlan& plan, const Sources& sources, SaveRoad road,
                                       std::unique_ptr<core::DocumentBytes>& holder, bool& carry_later,
                                       std::optional<core::CarryAhead>& ahead, core::SourceReads& reads,
                                       const pdf::PdfiumLock& lock) {
  if (fault_at("compose")) return fail(injected_fault("compose"));
  if (auto st = pdf::pdfium_status(lock); !st) return fail(st.error());
  if (auto st = check_source_pages(plan, sources, lock); !st) return fail(st.error());
  std::optional<pdf::PdfDocument> out;
  auto single = single_source_pages(plan.pages);
  if (road != SaveRoad::Imported && single) {
    auto source = source_of(sources, single->source);
    if (!source) return fail(source.error());
    auto copy = copy_of_source(**source, *single, lock);
    if (!copy) return fail(copy.error());
    out = std::move(*copy);
  }
  if (!out) {
    carry_later = carry_waits_for_save(plan);
    ahead.emplace(carry_reads(sources, reads), carried_pages(plan, sources));
    auto imported = import_into_new(plan, sources, holder, carry_later, *ahead, lock);
    if (!imported) return fail(imported.error());
    out.emplace(std::move(*imported));
  }
  const int got = out->page_count(lock);
  if (static_cast<std::uint64_t>(got) != plan.pages.size()) {
    return fail(CoreError::pdfium(
        base::fill("в собранном документе {} страниц вместо {}", got, static_cast<std::uint64_t>(plan.pages.size()))));
  }
  return std::move(*out);
}

// Whether the output is one form source with some of its pages deleted in place (copy_of_source): their
// fields stay in its form until the save takes them away. An imported output carries only the fields of
// the pages it took.
bool drops_form_pages(const EditPlan& plan, const Sources& sources, const pdf::PdfiumLock& lock) {
  auto single = single_source_pages(plan.pages);
  if (!single) return false;
  auto source = source_of(sources, single->source);
  if (!source || (*source)->live_edited || !(*source)->document) return false;
  const pdf::PdfDocument& doc = (*source)->document;
  return pdf::api(lock).FPDF_GetFormType(doc.get()) != 0 &&
         single->pages.size() < static_cast<std::size_t>(doc.page_count(lock));
}

// Whether a source can be written from the bytes it was opened from: without live edits, a password or a
// signature PDFium counts.
bool copyable_as_opened(const core::OwnedDocument& doc, const pdf::PdfiumLock& lock) {
  return !doc.live_edited && doc.document && !doc.password &&
         pdf::api(lock).FPDF_GetSignatureCount(doc.document.get()) == 0;
}

// The kept-pages road's case: a plan that only drops pages of one unedited, unsigned source, no form's
// fields among the dropped pages (PDFium's road takes those away).
bool kept_pages_case(const EditPlan& plan, const Sources& sources, core::SourceReads&, const pdf::PdfiumLock& lock) {
  if (!plan_only_takes_pages(plan)) return false;
  auto single = single_source_pages(plan.pages);
  if (!single) return false;
  auto it = sources.find(single->source);
  return it != sources.end() && copyable_as_opened(*it->second, lock) && !drops_form_pages(plan, sources, lock);
}

// Such a plan written from the source's own bytes (kept_pages_copy.h), which skips PDFium's rewrite of every
// object; none when those bytes are not of a layout the copy writes. The copy made ahead of the checks, when
// there is one and it is this copy, is taken instead of making it again.
core::Result<std::optional<std::string>> kept_pages_bytes(const EditPlan& plan, const Sources& sources,
                                                          core::SourceReads& reads, std::optional<CopyAhead>& ahead,
                                                          const pdf::PdfiumLock& lock) {
  auto single = single_source_pages(plan.pages);
  auto source = source_of(sources, single->source);
  if (!source) return fail(source.error());
  core::OwnedDocument& doc = **source;
  if (fault_at("compose")) return fail(injected_fault("compose"));
  if (auto st = check_source_pages(plan, sources, lock); !st) return fail(st.error());
  const std::size_t count = static_cast<std::size_t>(doc.document.page_count(lock));
  // The labels and the copy read one reading of the source's objects, the save's.
  auto objects = reads.objects(doc);
  if (!objects) return fail(objects.error());
  if (!*objects) return std::optional<std::string>();
  if (auto made = take_copy_ahead(ahead, doc, **objects, count)) return std::move(*made);
  return kept_pages_file(**objects, single->pages, count);
}

// A run of the plan's pages: pages of one source in their order.
struct SourceRun {
  std::uint32_t source;
  std::vector<std::uint32_t> pages;
};

// The plan's pages cut into runs where the source changes or a page does not follow the one before in its
// source; none unless two or more sources are among them.
std::optional<std::vector<SourceRun>> source_runs(const EditPlan& plan) {
  std::vector<SourceRun> runs;
  std::set<std::uint32_t> sources;
  for (const auto& p : plan.pages) {
    if (runs.empty() || runs.back().source != p.source || p.page_index <= runs.back().pages.back()) {
      runs.push_back({p.source, {}});
    }
    runs.back().pages.push_back(p.page_index);
    sources.insert(p.source);
  }
  if (sources.size() < 2) return std::nullopt;
  return runs;
}

// The merged-parts road's case: a plan that takes runs of pages of two or more unedited, unsigned sources,
// no form's fields among the pages a run leaves out (PDFium's road takes those away).
bool merged_parts_case(const EditPlan& plan, const Sources& sources, core::SourceReads&, const pdf::PdfiumLock& lock) {
  if (!plan_only_takes_pages(plan)) return false;
  auto runs = source_runs(plan);
  if (!runs) return false;
  for (const SourceRun& run : *runs) {
    auto it = sources.find(run.source);
    if (it == sources.end() || !copyable_as_opened(*it->second, lock)) return false;
    const pdf::PdfDocument& doc = it->second->document;
    if (run.pages.size() < static_cast<std::size_t>(doc.page_count(lock)) &&
        pdf::api(lock).FPDF_GetFormType(doc.get()) != 0) {
      return false;
    }
  }
  return true;
}

// Such a plan written from the sources' bytes: each run that leaves pages out copied with only its pages
// (kept_pages_copy.h), then the runs merged as whole documents (merged_copy.h); none when a copy or the merge
// cannot be written from those bytes.
core::Result<std::optional<std::string>> merged_parts_bytes(const EditPlan& plan, const Sources& sources,
                                                            core::SourceReads& reads, const pdf::PdfiumLock& lock) {
  if (fault_at("compose")) return fail(injected_fault("compose"));
  if (auto st = check_source_pages(plan, sources, lock); !st) return fail(st.error());
  const auto runs = source_runs(plan);
  std::map<std::uint32_t, std::string_view> bytes;  // each source's
  std::vector<std::string> cut;                     // the runs' copies
  std::vector<core::MergedSource> merged;
  cut.reserve(runs->size());
  for (const SourceRun& run : *runs) {
    if (!bytes.contains(run.source)) {
      auto source = source_of(sources, run.source);
      if (!source) return fail(source.error());
      auto b = reads.bytes(**source);
      if (!b) return fail(b.error());
      if (b->find("/ByteRange") != std::string::npos) return std::optional<std::string>();
      bytes.emplace(run.source, *b);
    }
    const std::string_view b = bytes.at(run.source);
    const auto count = static_cast<std::size_t>(sources.at(run.source)->document.page_count(lock));
    bool whole = run.pages.size() == count;
    for (std::size_t i = 0; whole && i < count; ++i) whole = run.pages[i] == i;
    if (whole) {
      merged.push_back({b, count});
      continue;
    }
    auto copy = core::copy_keeping_pages(b, run.pages, count);
    if (!copy) return std::optional<std::string>();
    merged.push_back({cut.emplace_back(std::move(*copy)), run.pages.size()});
  }
  return core::merge_whole_documents(merged);
}

// The merged road's case: a plan that puts whole unedited, unsigned sources one after another.
bool merged_case(const EditPlan& plan, const Sources& sources, core::SourceReads&, const pdf::PdfiumLock& lock) {
  if (!plan_only_takes_pages(plan)) return false;
  auto runs = whole_sources_in_order(plan);
  if (!runs) return false;
  for (const auto& [id, pages] : *runs) {
    auto it = sources.find(id);
    if (it == sources.end() || !copyable_as_opened(*it->second, lock)) return false;
    if (pages != static_cast<std::uint32_t>(it->second->document.page_count(lock))) return false;
  }
  return true;
}

// Such a plan written from the sources' bytes (merged_copy.h), which skips PDFium's import, save and close and
// the catalog carry; none when a source holds a signature or its bytes are not of a layout the copy writes.
core::Result<std::optional<std::string>> merged_bytes(const EditPlan& plan, const Sources& sources,
                                                      core::SourceReads& reads, std::optional<MergedAhead>& ahead,
                                                      const pdf::PdfiumLock& lock) {
  const auto runs = whole_sources_in_order(plan);
  if (fault_at("compose")) return fail(injected_fault("compose"));
  if (auto st = check_source_pages(plan, sources, lock); !st) return fail(st.error());
  std::vector<MergedAhead::Read> merged;
  std::vector<const core::raw::RawObjects*> readings;
  for (const auto& [id, pages] : *runs) {
    auto source = source_of(sources, id);
    if (!source) return fail(source.error());
    auto b = reads.bytes(**source);
    if (!b) return fail(b.error());
    merged.push_back({*source, *b, pages});
    // The open's reading, when these are the bytes it read.
    const core::ScannedFile* scan = (*source)->scan.get();
    readings.push_back(scan && scan->objects && scan->bytes.data() == b->data() ? &*scan->objects : nullptr);
  }
  if (auto made = take_merged_ahead(ahead, merged)) return std::move(*made);
  return merged_file(merged, readings);
}

// What the written file of a whole save through PDFium takes from its sources, as steps of its one qpdf
// session (OutputKind::finishing): a copy that keeps some pages of one source in order, their labels as they
// had them (kept_labels.h); the fonts that text insertions loaded into the sources, cut to the glyphs the file
// shows (inserted_font_subsets.h); a single encrypted source's encryption, which PDFium leaves off a document
// it composed anew (a new order, pages taken twice, live edits), while a copy PDFium wrote encrypted stays as
// it is (encryption_copy.h); and a copy that came out worse than its sources given their version and
// information dictionary back (written_mend.h). The bytes it names are the save's reads.
struct SourceFinish {
  std::string_view labels_source;  // empty: the labels need nothing
  std::vector<std::uint32_t> kept;
  std::set<std::string> digests;
  std::string_view single_source;  // the one source's bytes, empty for several
  std::optional<std::string> password;
  std::string wanted_version;

  std::vector<core::QpdfStep> steps(std::string_view saved) const {
    std::vector<core::QpdfStep> out;
    if (!labels_source.empty()) out.push_back(core::kept_labels_step(labels_source, kept, password));
    if (!digests.empty()) out.push_back(core::inserted_fonts_step(digests));
    out.push_back(core::written_mend_step(saved, wanted_version, [this] { return single_source; }));
    if (!single_source.empty()) out.push_back(core::source_encryption_step(single_source, password));
    return out;
  }
};

// The finish of a whole save of `plan`. Errors: a single source's bytes that cannot be read again.
core::Result<SourceFinish> source_finish(const EditPlan& plan, const Sources& sources, core::SourceReads& reads,
                                         const pdf::PdfiumLock& lock) {
  SourceFinish finish;
  if (sources.size() == 1) {
    auto bytes = reads.bytes(*sources.begin()->second);
    if (!bytes) return fail(bytes.error());
    finish.single_source = *bytes;
    finish.password = sources.begin()->second->password;
  }
  if (auto single = single_source_pages(plan.pages)) {
    auto it = sources.find(single->source);
    if (it != sources.end() && it->second->document &&
        single->pages.size() < static_cast<std::size_t>(it->second->document.page_count(lock))) {
      if (auto bytes = reads.bytes(*it->second)) {
        finish.labels_source = *bytes;
        finish.kept = single->pages;
      }
    }
  }
  for (const auto& [id, doc] : sources)
    for (std::string& d : doc->document.font_file_digests()) finish.digests.insert(std::move(d));
  finish.wanted_version = highest_version(sources);
  return finish;
}

// What is wrong with `bytes` opened again in PDFium; none when they open with all `pages`.
std::optional<std::string> reopening_fault(std::string_view bytes, const std::optional<std::string>& password,
                                           std::size_t pages, const pdf::PdfiumLock& lock) {
  auto reopened = core::open_from_memory(bytes, password, lock);
  if (!reopened) return core::core_error_display(reopened.error());
  const int got = reopened->document.page_count(lock);
  if (got == static_cast<int>(pages)) return std::nullopt;
  return base::fill("в нём {} страниц вместо {}", got, pages);
}

// What the strict reading (strict_reading.h) of a written file found (`problem`) beyond what the sources' own
// bytes have (their strict reading, once for the save in `reads`): none when it reads whole or fails only in kinds of
// problem a source has too. A source whose bytes cannot be read again counts as whole.
std::optional<core::StrictProblem> problem_beyond_sources(const Sources& sources, core::SourceReads& reads,
                                                          std::optional<core::StrictProblem> problem) {
  if (!problem) return std::nullopt;
  std::uint32_t had = 0;
  for (const auto& [id, doc] : sources)
    if (auto kinds = reads.strict_kinds(*doc)) had |= *kinds;
  if (!core::has_kind_beyond(*problem, had)) return std::nullopt;
  return problem;
}

core::CoreError written_fault(std::string text) {
  core::CoreError e = core::CoreError::io(std::move(text));
  e.writing = true;
  return e;
}

// The written file, before it replaces the target: it must open again with all its pages and read strictly
// no worse than its sources.
Status check_written(const Sources& sources, core::SourceReads& reads, std::size_t pages, const OutputFile& file,
                     const pdf::PdfiumLock& lock) {
  std::optional<std::string> password;
  if (sources.size() == 1) password = sources.begin()->second->password;
  if (const auto fault = reopening_fault(file.written(), password, pages, lock)) {
    return fail(written_fault(base::fill("записанный файл не открывается: {}", *fault)));
  }
  if (const auto problem = problem_beyond_sources(sources, reads, reads.strict_check_written(file.written()))) {
    return fail(written_fault(base::fill("записанный файл повреждён: {}", problem->text)));
  }
  return {};
}

// Whether `bytes` read strictly no worse than the sources and open in PDFium with all `pages`: a copy
// written from the sources' own bytes that does not is left for PDFium's road, which reads what the
// hand-written passes refuse.
bool copy_reads_whole(const std::string& bytes, const Sources& sources, core::SourceReads& reads, std::size_t pages,
                      const pdf::PdfiumLock& lock) {
  if (fault_at("byte copy check")) return false;
  // The strict reading runs beside PDFium's: both only read the copy.
  auto strict = std::async(std::launch::async,
                           [&] { return problem_beyond_sources(sources, reads, reads.strict_check_written(bytes)); });
  const bool opens = !reopening_fault(bytes, std::nullopt, pages, lock);
  return !strict.get() && opens;
}

// A copy from the sources' own bytes, which keeps their header and writes its version itself, written when
// copy_reads_whole finds it whole. The file is written beside the checks, which only read the bytes; a copy
// they refuse is taken out of it again, and the answer is false.
core::Result<bool> write_checked_copy(std::string&& bytes, SaveJob& job) {
  if (fault_at("save")) return fail(injected_fault("save"));
  OutputFile& file = job.file;
  if (auto st = file.hold(std::move(bytes)); !st) return fail(st.error());
  auto written = std::async(std::launch::async, [&file] { return file.write_held(); });
  const bool whole = copy_reads_whole(file.written(), job.sources, job.reads, job.plan.pages.size(), job.lock);
  auto st = written.get();
  if (!whole) {
    if (auto cleared = file.clear(); !cleared) return fail(cleared.error());
    return false;
  }
  if (!st) return fail(st.error());
  return true;
}

// The roads through PDFium: the document composed (`road` says how), every phase applied, saved, and the
// passes over the written bytes run.
Status save_through_pdfium(SaveJob& job, SaveRoad road) {
  const EditPlan& plan = job.plan;
  const Sources& sources = job.sources;
  OutputFile& file = job.file;
  const pdf::PdfiumLock& lock = job.lock;
  std::unique_ptr<core::DocumentBytes> composed;  // what a carried output is read from; outlives it
  bool carry_later = false;
  auto output = compose(plan, sources, road, composed, carry_later, job.ahead, job.reads, lock);
  if (!output) return fail(output.error());
  OutputKind kind;
  if (road == SaveRoad::SignedUpdate) kind.update_after = signed_update_base(plan, sources, job.reads, lock);
  // The table chose this road by added_update_base, whose strict reading of the whole source is not
  // repeated here.
  if (road == SaveRoad::AddedUpdate) {
    if (core::OwnedDocument* whole = source_kept_whole(plan, sources, lock)) kind.update_after = opened_size(*whole);
  }
  kind.dropped_form_pages = drops_form_pages(plan, sources, lock);
  if (sources.size() == 1) kind.password = sources.begin()->second->password;
  kind.warnings = &job.warnings;
  core::LivePages live = live_pages_of(plan, sources, lock);
  if (!live.rewrites.empty()) kind.live = &live;
  for (const core::RebuiltPage& p : live.rebuilt) job.warnings.note(core::warning_live_rebuilt_page(p.page + 1, p.why));
  const std::optional<std::uint64_t> update_after = kind.update_after;
  // A whole file takes what it needs from its sources in the session of the save's other passes; a catalog
  // carried after the save goes first, and the steps run in a session of their own after it.
  std::optional<SourceFinish> finish;
  if (!update_after) {
    auto f = source_finish(plan, sources, job.reads, lock);
    if (!f) return fail(f.error());
    finish.emplace(std::move(*f));
    // A copy of the one source reads its pages from the file whose bytes the finish holds.
    if (road != SaveRoad::Imported) kind.pages_file = finish->single_source;
    if (!carry_later) kind.finishing = [&finish](std::string_view saved) { return finish->steps(saved); };
  }
  std::string unpacked;
  if (carry_later) kind.unpacked = &unpacked;
  // The output document closes here, before the lock is released, while the carry reads what was written.
  auto st = apply_edit_plan(plan, *output, job.signatures, file, lock, kind);
  if (st && carry_later) job.ahead->start(file.written(), unpacked);
  output->close();
  if (!st) return st;
  if (carry_later) {
    if (auto carried = carry_catalog_onto(file, *job.ahead, unpacked); !carried) return carried;
  }
  if (job.ahead) job.ahead->report(job.warnings);
  if (finish && carry_later) {
    // Steps that may go into an update go after the written bytes: a rewrite reads and writes every object.
    const std::vector<core::QpdfStep> steps = finish->steps(file.written());
    if (core::all_appendable(steps)) {
      if (auto finished = core::update_with_steps(file.written(), steps, kind.password, &job.warnings)) {
        if (auto st = file.write(std::string_view(*finished).substr(file.written().size())); !st) return st;
      }
    } else if (auto finished = core::rewrite_with_steps(file.written(), steps, kind.password, &job.warnings)) {
      if (auto st = file.rewrite(*finished); !st) return st;
    }
  }
  return check_written(sources, job.reads, plan.pages.size(), file, lock);
}

// The roads that write from the sources' own bytes; false when the bytes are not of a layout the copy
// writes, or the copy would not read whole: the next road of the table writes the file then.
core::Result<bool> write_from_source_bytes(SaveJob& job, SaveRoad road) {
  auto bytes =
      road == SaveRoad::KeptPages     ? kept_pages_bytes(job.plan, job.sources, job.reads, job.copy_ahead, job.lock)
      : road == SaveRoad::MergedWhole ? merged_bytes(job.plan, job.sources, job.reads, job.merged_ahead, job.lock)
                                      : merged_parts_bytes(job.plan, job.sources, job.reads, job.lock);
  if (!bytes) return fail(bytes.error());
  if (!*bytes) return false;
  return write_checked_copy(std::move(**bytes), job);
}

core::Result<bool> write_through_pdfium(SaveJob& job, SaveRoad road) {
  if (auto st = save_through_pdfium(job, road); !st) return fail(st.error());
  return true;
}

// The kept-pages-update road's case: a plan that drops pages of one unedited, unsigned source, as the
// kept-pages road does, and adds to the pages it keeps. Stamps go to a full save, which writes their picture
// once for every page that shows it; PDFium's update writes it into each page.
bool kept_pages_update_case(const EditPlan& plan, const Sources& sources, core::SourceReads&,
                            const pdf::PdfiumLock& lock) {
  if (plan_only_takes_pages(plan) || !plan_only_adds(plan) || !plan.stamps.empty()) return false;
  auto single = single_source_pages(plan.pages);
  if (!single) return false;
  auto it = sources.find(single->source);
  if (it == sources.end() || !copyable_as_opened(*it->second, lock) || drops_form_pages(plan, sources, lock)) {
    return false;
  }
  return single->pages.size() < static_cast<std::size_t>(it->second->document.page_count(lock));
}

// Such a plan: the kept-pages copy (as that road writes it), opened in PDFium, the additions written as an
// update after it, so that neither the copy nor PDFium rewrites every object. False when the copy cannot be
// written or read whole, or takes no update: the next road writes the file then.
core::Result<bool> write_kept_pages_update(SaveJob& job, SaveRoad) {
  auto bytes = kept_pages_bytes(job.plan, job.sources, job.reads, job.copy_ahead, job.lock);
  if (!bytes) return fail(bytes.error());
  if (!*bytes) return false;
  // The copy is read strictly once, for both questions; PDFium's reading of it follows, and the whole file
  // is judged again after the update.
  if (fault_at("byte copy check")) return false;
  // The copy's bytes outlive the document PDFium reads from them, and the strict reading, which runs beside
  // PDFium's.
  const core::DocumentBytes copy{std::move(**bytes), {}};
  auto strict = std::async(std::launch::async, [&] {
    const auto problem = job.reads.strict_check_written(copy.bytes);
    return !problem_beyond_sources(job.sources, job.reads, problem) &&
           takes_update(copy.bytes, problem ? problem->kinds : 0);
  });
  auto opened = core::open_from_bytes(copy, std::nullopt, job.lock);
  if (!strict.get()) return false;
  if (!opened || opened->document.page_count(job.lock) != static_cast<int>(job.plan.pages.size())) return false;
  OutputKind kind;
  kind.update_after = copy.bytes.size();
  kind.warnings = &job.warnings;
  auto st = apply_edit_plan(job.plan, opened->document, job.signatures, job.file, job.lock, kind);
  opened->document.close();
  if (!st) return fail(st.error());
  if (auto checked = check_written(job.sources, job.reads, job.plan.pages.size(), job.file, job.lock); !checked) {
    return fail(checked.error());
  }
  return true;
}

// The signed-update road's case: a signed source kept whole and in order, with only additions.
bool signed_update_case(const EditPlan& plan, const Sources& sources, core::SourceReads& reads,
                        const pdf::PdfiumLock& lock) {
  return signed_update_base(plan, sources, reads, lock).has_value();
}

// Stamps on more pages than this go a whole save, whose overlay pass writes each picture once for every page
// that shows it; in an update PDFium writes each stamped page's content anew with a picture of its own, which
// on a watermark over a long file costs minutes.
constexpr std::size_t kUpdateStampedPages = 16;

bool stamps_few_pages(const EditPlan& plan) {
  std::set<std::uint64_t> pages;
  for (const Stamp& s : plan.stamps) pages.insert(s.page);
  return pages.size() <= kUpdateStampedPages;
}

// The added-update road's case: an unsigned source kept whole with additions, its bytes whole.
bool added_update_case(const EditPlan& plan, const Sources& sources, core::SourceReads& reads,
                       const pdf::PdfiumLock& lock) {
  return stamps_few_pages(plan) && added_update_base(plan, sources, reads, lock).has_value();
}

// Whether the plan does nothing but crop by margins, number and stamp pages kept unturned.
bool only_page_edits(const EditPlan& plan) {
  for (const auto& p : plan.pages)
    if (p.rotation_deg != 0) return false;
  if (!plan.crop && !plan.numbering && plan.stamps.empty()) return false;
  if (plan.crop && plan.crop->by_content) return false;
  return plan.markups.empty() && plan.objects.empty() && plan.annotations.empty() && plan.fills.empty() &&
         plan.inks.empty() && plan.callouts.empty() && plan.file_comments.empty();
}

// The overlay-update road's case: such a plan over one unedited, unsigned source kept whole and in order, its
// bytes whole and taking an update.
bool overlay_update_case(const EditPlan& plan, const Sources& sources, core::SourceReads& reads,
                         const pdf::PdfiumLock& lock) {
  if (!only_page_edits(plan)) return false;
  auto single = single_source_pages(plan.pages);
  if (!single) return false;
  auto it = sources.find(single->source);
  if (it == sources.end() || !copyable_as_opened(*it->second, lock)) return false;
  if (single->pages.size() != static_cast<std::size_t>(it->second->document.page_count(lock))) return false;
  auto bytes = reads.bytes(*it->second);
  auto kinds = reads.strict_kinds(*it->second);
  return bytes && kinds && takes_update(*bytes, *kinds);
}

// Such a plan: the crop, numbers and stamps measured and placed on PDFium's reading of the source without
// loading its pages (page_frames.h), then drawn by qpdf as an update after the source's bytes: neither PDFium
// nor qpdf writes any page's content or any other object again. False when a page's frame is not known that
// way, or the update cannot be written or does not read whole: the next road writes the file then.
core::Result<bool> write_overlay_update(SaveJob& job, SaveRoad) {
  const EditPlan& plan = job.plan;
  auto single = single_source_pages(plan.pages);
  auto source = source_of(job.sources, single->source);
  if (!source) return fail(source.error());
  if (fault_at("compose")) return fail(injected_fault("compose"));
  auto bytes = job.reads.bytes(**source);
  if (!bytes) return fail(bytes.error());
  auto copy = copy_of_source(**source, *single, job.lock);
  if (!copy) return fail(copy.error());
  if (!*copy) return false;
  core::PageOverlays overlays;
  bool all_left = false;
  auto st = add_page_edits(plan, **copy, job.signatures, job.lock, &overlays, *bytes, &all_left);
  (*copy)->close();
  if (!st) return fail(st.error());
  if (!all_left) return false;
  auto updated = core::page_overlays_update(*bytes, overlays, plan.pages.size());
  if (!updated) return false;
  return write_checked_copy(std::move(*updated), job);
}

// The source-copy road's case: one source without live edits, its pages kept in their order, whose bytes
// can be read again.
bool source_copy_case(const EditPlan& plan, const Sources& sources, core::SourceReads&, const pdf::PdfiumLock&) {
  auto single = single_source_pages(plan.pages);
  if (!single) return false;
  auto it = sources.find(single->source);
  if (it == sources.end() || it->second->live_edited) return false;
  return it->second->document.reader() || !it->second->source_bytes.bytes.empty();
}

bool any_plan(const EditPlan&, const Sources&, core::SourceReads&, const pdf::PdfiumLock&) { return true; }

// The roads in the order they are tried: the first whose case the plan is writes the file, unless it answers
// false, when the next one whose case it is does.
struct RoadRow {
  SaveRoad road;
  bool (*fits)(const EditPlan&, const Sources&, core::SourceReads&, const pdf::PdfiumLock&);
  core::Result<bool> (*write)(SaveJob&, SaveRoad);
};
constexpr RoadRow kRoads[] = {
    {SaveRoad::KeptPages, kept_pages_case, write_from_source_bytes},
    {SaveRoad::MergedWhole, merged_case, write_from_source_bytes},
    {SaveRoad::MergedParts, merged_parts_case, write_from_source_bytes},
    {SaveRoad::KeptPagesUpdate, kept_pages_update_case, write_kept_pages_update},
    {SaveRoad::SignedUpdate, signed_update_case, write_through_pdfium},
    {SaveRoad::AddedUpdate, added_update_case, write_through_pdfium},
    {SaveRoad::OverlayUpdate, overlay_update_case, write_overlay_update},
    {SaveRoad::SourceCopy, source_copy_case, write_through_pdfium},
    {SaveRoad::Imported, any_plan, write_through_pdfium},
};

}  // namespace

// The file written by the first road of the table that takes the plan; the road that did.
core::Result<SaveRoad> write_by_road(SaveJob& job) {
  for (const RoadRow& row : kRoads) {
    if (!row.fits(job.plan, job.sources, job.reads, job.lock)) continue;
    auto wrote = row.write(job, row.road);
    if (!wrote) return fail(wrote.error());
    if (*wrote) return row.road;
  }
  // The last row takes every plan and always writes or fails.
  return SaveRoad::Imported;
}

std::string_view save_road_name(SaveRoad road) {
  switch (road) {
    case SaveRoad::KeptPages:
      return "kept-pages";
    case SaveRoad::MergedWhole:
      return "merged";
    case SaveRoad::MergedParts:
      return "merged-parts";
    case SaveRoad::KeptPagesUpdate:
      return "kept-pages-update";
    case SaveRoad::SignedUpdate:
      return "signed-update";
    case SaveRoad::AddedUpdate:
      return "update";
    case SaveRoad::OverlayUpdate:
      return "overlay-update";
    case SaveRoad::SourceCopy:
      return "source-copy";
    case SaveRoad::Imported:
      return "imported";
  }
  return "imported";
}

}  // namespace quorvan::plan
