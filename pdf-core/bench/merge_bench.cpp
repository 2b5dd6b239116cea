// Merging whole corpus documents into one file: the engine's save road (open both, apply a plan that takes
// every page of each) against bare PDFium (FPDF_CreateNewDocument, FPDF_ImportPagesByIndex of every page of
// both, FPDF_SaveAsCopy to a file) and `qpdf --empty --pages a.pdf b.pdf -- out.pdf`, printed side by side.
// apply_plan is set against the bare calls with opening left out of both; the engine's output also goes
// through a temporary file with fsync and rename, the bare one is written straight with write(2).
//
// Peak memory: the engine and bare roads run once more each in a forked child, which reports its peak
// RSS (ru_maxrss) minus its RSS right after fork; qpdf's is its whole peak RSS from `/usr/bin/time -f %M`
// (or RUSAGE_CHILDREN when that is missing).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "pdf-core/document/document_registry.h"
#include "pdf-core/document/open.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/pdf/pdfium_api.h"
#include "pdf-core/pdf/pdfium_loader.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/plan/apply_plan.h"

namespace {
using namespace quorvan;
namespace pdf = quorvan::core::pdf;
namespace fs = std::filesystem;
using bench::median;

struct Pair {
  const char* name;
  std::string a, b;
};

const std::string kCorpus = std::string(QUORVAN_FIXTURES) + "/corpus/";
const Pair kPairs[] = {
    {"medium", kCorpus + "cjk-ctex-manual-175p.pdf", kCorpus + "cyrillic-ugost2008-28p.pdf"},
    {"large", kCorpus + "large-r-refman-2415p.pdf", kCorpus + "cjk-ctex-manual-175p.pdf"},
};

fs::path out_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("quorvan-merge-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

struct Times {
  double engine_s = 0, apply_s = 0, qpdf_s = 0, bare_open_s = 0, bare_s = 0;
  std::uint64_t pages = 0, engine_bytes = 0, qpdf_bytes = 0, bare_pages = 0, bare_bytes = 0;
  long engine_kb = -1, bare_kb = -1, qpdf_kb = -1;  // peak memory, see the top of the file
  std::vector<double> apply_runs, bare_runs;        // every timed run, for the medians
};

std::map<std::string, Times> g_times;

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_MergeEngine(benchmark::State& state, const Pair& pair) {
  Times& t = g_times[pair.name];
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    core::DocumentRegistry registry;
    std::map<std::uint32_t, core::SignatureImage> library;
    plan::EditPlan plan;
    for (const std::string& file : {pair.a, pair.b}) {
      auto doc = core::open_document_file(file, std::nullopt);
      if (!doc) {
        state.SkipWithError(("cannot open " + file).c_str());
        return;
      }
      const int n = (*doc)->document.page_count(pdf::PdfiumLock());
      const std::uint32_t id = registry.insert(std::move(*doc));
      for (int i = 0; i < n; ++i) plan.pages.push_back(plan::PlannedPage{id, static_cast<std::uint32_t>(i), 0});
    }
    const auto t1 = std::chrono::steady_clock::now();
    const fs::path out = out_dir() / (std::string(pair.name) + "-engine.pdf");
    auto r = plan::apply_plan(registry, library, plan, out.string());
    if (!r) {
      state.SkipWithError(core::core_error_display(r.error()).c_str());
      return;
    }
    t.apply_s = since(t1);
    t.apply_runs.push_back(t.apply_s);
    t.engine_s = since(t0);
    t.pages = r->page_count;
    t.engine_bytes = r->byte_len;
  }
}

// Opening both inputs into PDFium from memory; the bytes must outlive the documents.
struct BareInput {
  std::string bytes;
  pdf::FPDF_DOCUMENT doc = nullptr;
};

bool bare_open(const pdf::PdfiumLock& lock, const std::string& file, BareInput& in) {
  std::ifstream f(file, std::ios::binary);
  in.bytes.assign(std::istreambuf_iterator<char>(f), {});
  in.doc = pdf::api(lock).FPDF_LoadMemDocument64(in.bytes.data(), in.bytes.size(), nullptr);
  return in.doc != nullptr;
}

struct FdSink {
  pdf::FPDF_FILEWRITE write;  // first: PDFium passes this record back
  int fd;
};

int fd_write_block(pdf::FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  const int fd = reinterpret_cast<FdSink*>(self)->fd;
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n <= 0) return 0;
    p += n;
    size -= static_cast<unsigned long>(n);
  }
  return 1;
}

// The merge proper: new document, every page of each input, saved to `out`. Page count, or -1.
long bare_merge(const pdf::PdfiumLock& lock, BareInput (&in)[2], const fs::path& out) {
  const auto& api = pdf::api(lock);
  pdf::FPDF_DOCUMENT dest = api.FPDF_CreateNewDocument();
  if (!dest) return -1;
  bool ok = true;
  for (BareInput& src : in) {
    const int n = api.FPDF_GetPageCount(dest);
    std::vector<int> indices(static_cast<std::size_t>(api.FPDF_GetPageCount(src.doc)));
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int>(i);
    ok = ok && api.FPDF_ImportPagesByIndex(dest, src.doc, indices.data(), indices.size(), n);
  }
  long pages = -1;
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (ok && fd >= 0) {
    FdSink sink{{1, fd_write_block}, fd};
    if (api.FPDF_SaveAsCopy(dest, &sink.write, 0)) pages = api.FPDF_GetPageCount(dest);
  }
  if (fd >= 0) ::close(fd);
  api.FPDF_CloseDocument(dest);
  return pages;
}

void BM_MergeBare(benchmark::State& state, const Pair& pair) {
  Times& t = g_times[pair.name];
  const fs::path out = out_dir() / (std::string(pair.name) + "-bare.pdf");
  pdf::PdfiumLock lock;
  if (!pdf::pdfium_status(lock)) {
    state.SkipWithError("PDFium did not load");
    return;
  }
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    BareInput in[2];
    bool opened = bare_open(lock, pair.a, in[0]) && bare_open(lock, pair.b, in[1]);
    const auto t1 = std::chrono::steady_clock::now();
    const long pages = opened ? bare_merge(lock, in, out) : -1;
    t.bare_s = since(t1);
    t.bare_runs.push_back(t.bare_s);
    t.bare_open_s = std::chrono::duration<double>(t1 - t0).count();
    for (BareInput& i : in) {
      if (i.doc) pdf::api(lock).FPDF_CloseDocument(i.doc);
    }
    if (pages < 0) {
      state.SkipWithError("bare PDFium merge failed");
      return;
    }
    t.bare_pages = static_cast<std::uint64_t>(pages);
    t.bare_bytes = fs::file_size(out);
  }
}

// Runs `road` once in a forked child; its peak RSS growth in KiB, or -1.
long child_peak_kb(void (*road)(const Pair&), const Pair& pair) {
  return bench::child_peak_kb([&] {
    road(pair);
    return true;
  });
}

void engine_once(const Pair& pair) {
  core::DocumentRegistry registry;
  std::map<std::uint32_t, core::SignatureImage> library;
  plan::EditPlan plan;
  for (const std::string& file : {pair.a, pair.b}) {
    auto doc = core::open_document_file(file, std::nullopt);
    if (!doc) ::_exit(1);
    // apply_plan takes the lock itself: this one is held for the count alone.
    const int n = (*doc)->document.page_count(pdf::PdfiumLock());
    const std::uint32_t id = registry.insert(std::move(*doc));
    for (int i = 0; i < n; ++i) plan.pages.push_back(plan::PlannedPage{id, static_cast<std::uint32_t>(i), 0});
  }
  if (!plan::apply_plan(registry, library, plan, (out_dir() / "peak-engine.pdf").string())) ::_exit(1);
}

void bare_once(const Pair& pair) {
  pdf::PdfiumLock lock;
  if (!pdf::pdfium_status(lock)) ::_exit(1);
  BareInput in[2];
  if (!bare_open(lock, pair.a, in[0]) || !bare_open(lock, pair.b, in[1])) ::_exit(1);
  if (bare_merge(lock, in, out_dir() / "peak-bare.pdf") < 0) ::_exit(1);
  for (BareInput& i : in) pdf::api(lock).FPDF_CloseDocument(i.doc);
}

long qpdf_peak_kb(const Pair& pair) {
  const fs::path out = out_dir() / "peak-qpdf.pdf";
  const std::string args = "--empty --pages '" + pair.a + "' '" + pair.b + "' -- '" + out.string() + "'";
  if (::access("/usr/bin/time", X_OK) == 0) {
    const fs::path report = out_dir() / "qpdf-time.txt";
    const std::string cmd = "/usr/bin/time -f %M -o '" + report.string() + "' qpdf " + args + " 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    if (rc != 0 && WEXITSTATUS(rc) != 3) return -1;
    std::ifstream f(report);
    long kb = -1;
    f >> kb;
    return kb;
  }
  // Peak of the largest child so far: good enough when qpdf is the biggest child this program runs.
  const std::string cmd = "qpdf " + args + " 2>/dev/null";
  const int rc = std::system(cmd.c_str());
  if (rc != 0 && WEXITSTATUS(rc) != 3) return -1;
  rusage r{};
  ::getrusage(RUSAGE_CHILDREN, &r);
  return r.ru_maxrss;
}

void BM_MergeQpdf(benchmark::State& state, const Pair& pair) {
  Times& t = g_times[pair.name];
  const fs::path out = out_dir() / (std::string(pair.name) + "-qpdf.pdf");
  const std::string cmd =
      "qpdf --empty --pages '" + pair.a + "' '" + pair.b + "' -- '" + out.string() + "' 2>/dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    // 3: qpdf succeeded with warnings.
    if (rc != 0 && WEXITSTATUS(rc) != 3) {
      state.SkipWithError("qpdf failed");
      return;
    }
    t.qpdf_s = since(t0);
    t.qpdf_bytes = fs::file_size(out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QUORVAN_PDFIUM_LIB", QUORVAN_PDFIUM_DEV_LIB, 0);
  // Peaks first, each road alone in a child of a process that has not merged anything yet, so no road
  // reuses memory another left resident.
  for (const Pair& pair : kPairs) {
    Times& t = g_times[pair.name];
    t.engine_kb = child_peak_kb(engine_once, pair);
    t.bare_kb = child_peak_kb(bare_once, pair);
    t.qpdf_kb = qpdf_peak_kb(pair);
  }
  for (const Pair& pair : kPairs) {
    benchmark::RegisterBenchmark((std::string("BM_MergeEngine/") + pair.name).c_str(), BM_MergeEngine, pair)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_MergeBare/") + pair.name).c_str(), BM_MergeBare, pair)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_MergeQpdf/") + pair.name).c_str(), BM_MergeQpdf, pair)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  for (const Pair& pair : kPairs) {
    const Times& t = g_times[pair.name];
    std::printf(
        "merge %s (%llu pages): engine %.1f ms (open %.1f + apply_plan %.1f, %llu bytes), qpdf %.1f ms "
        "(%llu bytes), ratio %.3f (engine / qpdf)\n",
        pair.name, static_cast<unsigned long long>(t.pages), t.engine_s * 1e3, (t.engine_s - t.apply_s) * 1e3,
        t.apply_s * 1e3, static_cast<unsigned long long>(t.engine_bytes), t.qpdf_s * 1e3,
        static_cast<unsigned long long>(t.qpdf_bytes), t.qpdf_s > 0 ? t.engine_s / t.qpdf_s : 0.0);
  }
  constexpr double kGoalRatio = 1.2;
  for (const Pair& pair : kPairs) {
    const Times& t = g_times[pair.name];
    const double apply_s = median(t.apply_runs), bare_s = median(t.bare_runs);
    std::printf(
        "merge %s, three roads (apply_plan and bare: median of %zu runs): apply_plan %.1f ms (peak +%.1f MB), "
        "bare PDFium create+import+save %.1f ms (open %.1f ms, %llu pages, %llu bytes; peak +%.1f MB), "
        "qpdf %.1f ms (peak %.1f MB)\n",
        pair.name, t.apply_runs.size(), apply_s * 1e3, t.engine_kb / 1024.0, bare_s * 1e3, t.bare_open_s * 1e3,
        static_cast<unsigned long long>(t.bare_pages), static_cast<unsigned long long>(t.bare_bytes),
        t.bare_kb / 1024.0, t.qpdf_s * 1e3, t.qpdf_kb / 1024.0);
    const double vs_bare = bare_s > 0 ? apply_s / bare_s : 0.0;
    std::printf(
        "merge %s: apply_plan/bare %.3f, apply_plan/qpdf %.3f; goal: apply_plan within %.1fx of bare "
        "PDFium -> %s\n",
        pair.name, vs_bare, t.qpdf_s > 0 ? apply_s / t.qpdf_s : 0.0, kGoalRatio,
        vs_bare > 0 && vs_bare <= kGoalRatio ? "met" : "NOT met");
  }
  std::error_code ec;
  fs::remove_all(out_dir(), ec);
  return 0;
}
