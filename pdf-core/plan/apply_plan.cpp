#include "pdf-core/plan/apply_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include <nlohmann/json.hpp>

#include "base/text/text_format.h"
#include "pdf-core/document/open.h"
#include "pdf-core/editing/page_import.h"
#include "pdf-core/pdf/pdfium_loader.h"
#include "pdf-core/plan/fault_hook.h"
#include "pdf-core/plan/output_file.h"
#include "pdf-core/plan/plan_engine.h"
#include "pdf-core/plan/plan_reader.h"

namespace quorvan::plan {
namespace pdf = core::pdf;
using core::CoreError;
using core::fail;
using core::Status;

namespace {

using Sources = std::map<std::uint32_t, core::OwnedDocument*>;

// The source document of id `id`; Malformed when the set lacks it.
core::Result<core::OwnedDocument*> source_of(const Sources& sources, std::uint32_t id) {
  auto it = sources.find(id);
  if (it == sources.end()) return fail(CoreError::malformed(base::fill("в наборе нет исходного документа {}", id)));
  return it->second;
}

// The checks made before any PDF work, in their order.
Status check_plan(const EditPlan& plan, const SignatureSet& signatures) {
  const std::uint64_t n = plan.pages.size();
  auto page_ok = [&](std::uint64_t page) -> Status {
    if (page >= n) return fail(CoreError::no_such_page(static_cast<std::uint32_t>(page), static_cast<std::uint32_t>(n)));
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
  if (auto st = check_rotations(plan.pages); !st) return st;
  if (n == 0) return fail(CoreError::malformed("план пустой: в документе не осталось ни одной страницы"));
  return {};
}

// Every planned page must exist in its source: a page past the end would leave the output shorter than
// the plan (copy) or fail half way (import).
Status check_source_pages(const EditPlan& plan, const Sources& sources) {
  for (const auto& p : plan.pages) {
    auto source = source_of(sources, p.source);
    if (!source) return fail(source.error());
    const int count = (*source)->document.page_count();
    if (p.page_index >= static_cast<std::uint32_t>(count)) {
      return fail(CoreError::no_such_page(p.page_index, static_cast<std::uint32_t>(count)));
    }
  }
  return {};
}

// The copy strategy: a second document read from the very bytes the source was opened from (its open
// file, or its source bytes), reduced to the kept pages. None when the source has neither.
core::Result<std::optional<pdf::PdfDocument>> copy_of_source(core::OwnedDocument& source,
                                                               const SingleSource& single,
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

core::Result<pdf::PdfDocument> import_into_new(const EditPlan& plan, const Sources& sources,
                                               const pdf::PdfiumLock& lock) {
  auto out = core::new_document(lock);
  if (!out) return fail(out.error());
  std::uint32_t at = 0;
  for (const PageRun& run : group_page_runs(plan.pages)) {
    auto source = source_of(sources, run.source);
    if (!source) return fail(source.error());
    if (auto st = core::import_pages(*out, **source, static_cast<std::int32_t>(run.first),
                                     static_cast<std::int32_t>(run.count), static_cast<std::int32_t>(at), lock);
        !st) {
      return fail(st.error());
    }
    at += run.count;
  }
  return std::move(*out);
}

core::Result<pdf::PdfDocument> compose(const EditPlan& plan, const Sources& sources, const pdf::PdfiumLock& lock) {
  if (fault_at("compose")) return fail(injected_fault("compose"));
  if (auto st = pdf::pdfium_status(lock); !st) return fail(st.error());
  if (auto st = check_source_pages(plan, sources); !st) return fail(st.error());
  std::optional<pdf::PdfDocument> out;
  if (auto single = single_source_pages(plan.pages)) {
    auto source = source_of(sources, single->source);
    if (!source) return fail(source.error());
    if (!(*source)->live_edited) {
      auto copy = copy_of_source(**source, *single, lock);
      if (!copy) return fail(copy.error());
      out = std::move(*copy);
    }
  }
  if (!out) {
    auto imported = import_into_new(plan, sources, lock);
    if (!imported) return fail(imported.error());
    out.emplace(std::move(*imported));
  }
  const int got = out->page_count();
  if (static_cast<std::uint64_t>(got) != plan.pages.size()) {
    return fail(CoreError::pdfium(
        base::fill("в собранном документе {} страниц вместо {}", got, static_cast<std::uint64_t>(plan.pages.size()))));
  }
  return std::move(*out);
}

}  // namespace

std::optional<SingleSource> single_source_pages(const std::vector<PlannedPage>& pages) {
  if (pages.empty()) return std::nullopt;
  SingleSource out{pages.front().source, {}};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].source != out.source) return std::nullopt;
    if (i > 0 && pages[i].page_index <= pages[i - 1].page_index) return std::nullopt;
    out.pages.push_back(pages[i].page_index);
  }
  return out;
}

std::vector<PageRun> group_page_runs(const std::vector<PlannedPage>& pages) {
  std::vector<PageRun> runs;
  for (const auto& p : pages) {
    if (!runs.empty() && runs.back().source == p.source &&
        p.page_index == static_cast<std::uint32_t>(runs.back().first + runs.back().count)) {
      ++runs.back().count;
    } else {
      runs.push_back({p.source, p.page_index, 1});
    }
  }
  return runs;
}

core::Result<PlanResult> apply_plan(core::DocumentRegistry& registry,
                                    const std::map<std::uint32_t, core::SignatureImage>& library,
                                    const EditPlan& plan, const std::string& path) {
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
  for (std::uint32_t id : signature_ids) {
    auto it = library.find(id);
    if (it == library.end()) return fail(CoreError::malformed(base::fill("подпись {} не найдена в библиотеке", id)));
    signatures.emplace(id, &it->second);
  }

  auto file = OutputFile::create(path);
  if (!file) return fail(file.error());
  // From here every failure drops `file`, which removes the temporary file.
  if (auto st = check_plan(plan, signatures); !st) return fail(st.error());
  {
    pdf::PdfiumLock lock;
    auto output = compose(plan, sources, lock);
    if (!output) return fail(output.error());
    // The output document closes inside this block, before the lock is released.
    auto st = apply_edit_plan(plan, *output, signatures, *file, lock);
    output->close();
    if (!st) return fail(st.error());
  }
  if (auto st = file->flush(); !st) return fail(st.error());
  if (auto st = file->commit(); !st) return fail(st.error());
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fail(CoreError::io_errno(errno));
  return PlanResult{path, static_cast<std::uint64_t>(info.st_size), plan.pages.size()};
}

std::expected<core::Result<PlanResult>, std::string> apply_plan_request(
    core::DocumentRegistry& registry, const std::map<std::uint32_t, core::SignatureImage>& library,
    std::string_view request_json) {
  auto refuse = [](std::string_view key, std::string_view reason) {
    return std::unexpected(base::fill("invalid args `{}` for command `apply_plan`: {}", key, reason));
  };
  nlohmann::json args;
  try {
    args = nlohmann::json::parse(request_json);
  } catch (const std::exception&) {
    args = nlohmann::json();
  }
  if (fault_at("read")) return refuse("plan", "injected fault");
  if (!args.is_object() || !args.contains("plan")) return refuse("plan", "command apply_plan missing required key plan");
  auto plan = read_edit_plan(args["plan"]);
  if (!plan) return refuse("plan", plan.error());
  if (!args.contains("path")) return refuse("path", "command apply_plan missing required key path");
  const auto& p = args["path"];
  if (!p.is_string()) return refuse("path", base::fill("invalid type: {}, expected a string", std::string(p.type_name())));
  const std::string path = p.get<std::string>();
  // A NUL would end the name early at the system call and overwrite another file.
  if (path.find('\0') != std::string::npos) return core::Result<PlanResult>(fail(CoreError::io_errno(EINVAL)));
  return apply_plan(registry, library, *plan, path);
}

}  // namespace quorvan::plan
