// Merging whole corpus documents into one file: the engine's save road (open both, apply a plan that takes
// every page of each) against `qpdf --empty --pages a.pdf b.pdf -- out.pdf`, printed side by side.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pdf-core/open.h"
#include "pdf-core/owned.h"
#include "pdf-core/plan/apply_plan.h"

namespace {
using namespace quorvan;
namespace fs = std::filesystem;

struct Pair {
  const char* name;
  std::string a, b;
};

// Must stay above kPairs, which is built from it during start-up in order of definition.
const std::string kCorpus = std::string(QUORVAN_FIXTURES) + "/corpus/";
const Pair kPairs[] = {
    {"medium", kCorpus + "cjk-ctex-manual-175p.pdf", kCorpus + "cyrillic-ugost2008-28p.pdf"},
    {"large", kCorpus + "large-r-refman-2415p.pdf", kCorpus + "cjk-ctex-manual-175p.pdf"},
};

// The folder is made on the first call and shared by both benchmarks; the process id keeps
// parallel runs apart. main removes it at the end.
fs::path out_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("quorvan-merge-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Each iteration overwrites these, so they hold the last finished one. A zero means that side
// never finished a run.
struct Times {
  double engine_s = 0, apply_s = 0, qpdf_s = 0;
  std::uint64_t pages = 0, engine_bytes = 0, qpdf_bytes = 0;
};
// Keyed by pair name, so both benchmarks of a pair fill one entry. References into a std::map
// survive later insertions, which lets them hold on to theirs.
std::map<std::string, Times> g_times;

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Registry and plan are built anew in each iteration, so the cost of opening both files is counted
// every time.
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
      // Read the page count before the next line moves the document into the registry.
      const int n = (*doc)->document.page_count();
      const std::uint32_t id = registry.insert(std::move(*doc));
      for (int i = 0; i < n; ++i) plan.pages.push_back(plan::PlannedPage{id, static_cast<std::uint32_t>(i), 0});
    }
    // Splits the time: what comes before is opening and planning, what follows is applying the
    // plan. main gets the first part by subtraction.
    const auto t1 = std::chrono::steady_clock::now();
    const fs::path out = out_dir() / (std::string(pair.name) + "-engine.pdf");
    auto r = plan::apply_plan(registry, library, plan, out.string());
    if (!r) {
      state.SkipWithError(core::core_error_display(r.error()).c_str());
      return;
    }
    t.apply_s = since(t1);
    t.engine_s = since(t0);
    t.pages = r->page_count;
    t.engine_bytes = r->byte_len;
  }
}

// std::system waits for the command, so the time includes starting the shell and qpdf, which the
// engine's side does not have.
void BM_MergeQpdf(benchmark::State& state, const Pair& pair) {
  Times& t = g_times[pair.name];
  const fs::path out = out_dir() / (std::string(pair.name) + "-qpdf.pdf");
  const std::string cmd = "qpdf --empty --pages '" + pair.a + "' '" + pair.b + "' -- '" + out.string() + "' 2>/dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // This is a wait status and not an exit code: on Linux exit code 3 arrives as 768, hence
    // WEXITSTATUS below.
    const int rc = std::system(cmd.c_str());
    // 3: qpdf succeeded with warnings.
    if (rc != 0 && WEXITSTATUS(rc) != 3) {
      state.SkipWithError("qpdf failed");
      return;
    }
    t.qpdf_s = since(t0);
    // Taken after the clock is read, so the file lookup is not timed.
    t.qpdf_bytes = fs::file_size(out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The final 0 leaves a value already set in the environment alone, so another library can be
  // chosen from outside.
  setenv("QUORVAN_PDFIUM_LIB", QUORVAN_PDFIUM_DEV_LIB, 0);
  for (const Pair& pair : kPairs) {
    benchmark::RegisterBenchmark((std::string("BM_MergeEngine/") + pair.name).c_str(), BM_MergeEngine, pair)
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
    // A pair left out by a benchmark filter gets a zeroed entry here and prints as zeros.
    const Times& t = g_times[pair.name];
    // A ratio below 1 means the engine was faster: 0.2 s against 0.4 s prints 0.500. Without a
    // qpdf time it prints 0 and avoids the division.
    std::printf("merge %s (%llu pages): engine %.1f ms (open %.1f + apply_plan %.1f, %llu bytes), qpdf %.1f ms "
                "(%llu bytes), ratio %.3f (engine / qpdf)\n",
                pair.name, static_cast<unsigned long long>(t.pages), t.engine_s * 1e3, (t.engine_s - t.apply_s) * 1e3,
                t.apply_s * 1e3, static_cast<unsigned long long>(t.engine_bytes), t.qpdf_s * 1e3,
                static_cast<unsigned long long>(t.qpdf_bytes), t.qpdf_s > 0 ? t.engine_s / t.qpdf_s : 0.0);
  }
  // With an error code passed in, a failed clean-up does not throw after the results are printed.
  std::error_code ec;
  fs::remove_all(out_dir(), ec);
  return 0;
}
