// Saving the 2415-page manual with one page deleted: apply_plan (its copy road) against `mutool merge` of
// the same pages, with the output sizes, the time to reopen the output against the source's, and the strict
// reading that judges the output (part of apply_plan's time), printed side by side. Times are medians of
// QUORVAN_BENCH_RUNS runs (3); beside the wall times stand the CPU times (user + system), which a loaded
// machine inflates less.

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/io/whole_file.h"
#include "bench/bench_support.h"
#include "pdf-core/document/document_registry.h"
#include "pdf-core/document/open.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/save/strict_reading.h"
#include "pdf-core/plan/apply_plan.h"

namespace {
using namespace quorvan;
namespace fs = std::filesystem;
using bench::median;

const fs::path kSource = fs::path(QUORVAN_FIXTURES) / "corpus" / "large-r-refman-2415p.pdf";
constexpr std::uint32_t kDeleted = 5;  // 0-based

// A stopwatch that starts when constructed: declare it right before the work and read since()
// right after, before any check or output.
struct Clock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = cpu_now();
  static double cpu_now() {
    // The children's times count only processes already waited for. std::system waits for its
    // shell, so mutool's CPU time is included by the time since() is called.
    rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return s(self.ru_utime) + s(self.ru_stime) + s(children.ru_utime) + s(children.ru_stime);
  }
  std::pair<double, double> since() const {
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(), cpu_now() - cpu};
  }
};

// Keeps wall and CPU seconds of each run in step; w() and c() give their medians in milliseconds.
struct Runs {
  std::vector<double> wall, cpu;
  void add(std::pair<double, double> t) {
    wall.push_back(t.first);
    cpu.push_back(t.second);
  }
  double w() const { return median(wall) * 1e3; }
  double c() const { return median(cpu) * 1e3; }
};

int runs() {
  const char* v = std::getenv("QUORVAN_BENCH_RUNS");
  // atoi gives 0 for text that is not a number, so such a value falls back to 3 runs, as zero and
  // negative ones do.
  const int n = v ? std::atoi(v) : 3;
  return n > 0 ? n : 3;
}

}  // namespace

int main() {
  setenv("QUORVAN_PDFIUM_LIB", QUORVAN_PDFIUM_DEV_LIB, 0);
  // The process id keeps the outputs of two benchmarks running at once apart.
  const fs::path dir = fs::temp_directory_path() / ("quorvan-save-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path engine_out = dir / "engine.pdf", mutool_out = dir / "mutool.pdf";
  core::DocumentRegistry registry;
  std::map<std::uint32_t, core::SignatureImage> library;
  auto doc = core::open_document_file(kSource, std::nullopt);
  if (!doc) {
    std::fprintf(stderr, "cannot open %s\n", kSource.c_str());
    return 1;
  }
  // The count is taken now because the next statement moves the document into the registry; from
  // there on the plan names it by `id`.
  const int pages = (*doc)->document.page_count(core::pdf::PdfiumLock());
  const std::uint32_t id = registry.insert(std::move(*doc));
  plan::EditPlan plan;
  for (int i = 0; i < pages; ++i) {
    if (static_cast<std::uint32_t>(i) != kDeleted) plan.pages.push_back({id, static_cast<std::uint32_t>(i), 0});
  }
  // mutool counts pages from 1, so 0-based page 5 is its page 6: the ranges become "1-5,7-2415".
  // The plan above leaves out the same page by its 0-based index.
  const std::string ranges =
      "1-" + std::to_string(kDeleted) + "," + std::to_string(kDeleted + 2) + "-" + std::to_string(pages);
  const std::string mutool =
      "mutool merge -o '" + mutool_out.string() + "' '" + kSource.string() + "' " + ranges + " 2>/dev/null";
  Runs engine, peer, reopen_source, reopen_output, strict;
  // Each round runs both programs once, so a slow spell of the machine tends to fall on both and
  // not on one side of the ratio.
  for (int r = 0; r < runs(); ++r) {
    Clock t;
    auto saved = plan::apply_plan(registry, library, plan, engine_out.string());
    engine.add(t.since());
    if (!saved) {
      std::fprintf(stderr, "apply_plan: %s\n", core::core_error_display(saved.error()).c_str());
      return 1;
    }
    Clock m;
    // The shell's start is part of mutool's time. A missing mutool also ends here, as the shell
    // then returns a non-zero status.
    if (std::system(mutool.c_str()) != 0) {
      std::fprintf(stderr, "mutool merge failed\n");
      return 1;
    }
    peer.add(m.since());
    // Both files go through the same call in the same round. The time is taken before `again` is
    // destroyed, so closing is not counted.
    for (auto [file, into] : {std::pair{kSource, &reopen_source}, std::pair{engine_out, &reopen_output}}) {
      Clock o;
      auto again = core::open_document_file(file, std::nullopt);
      into->add(o.since());
      if (!again) return 1;
    }
    // Read before the clock starts: the strict reading is timed on bytes in memory, without the
    // disk.
    auto written = base::read_whole_file(engine_out);
    if (!written) return 1;
    Clock j;
    // A value here is a problem found; an empty result means the output passed.
    const auto problem = core::strict_check(*written);
    strict.add(j.since());
    if (problem) {
      std::fprintf(stderr, "strict reading: %s\n", problem->text.c_str());
      return 1;
    }
  }
  // Every round writes to the same two paths, so these are the sizes of the last round's outputs.
  const auto source_bytes = fs::file_size(kSource), engine_bytes = fs::file_size(engine_out),
             mutool_bytes = fs::file_size(mutool_out);
  std::printf("save without one page (%d -> %d pages), median of %d runs, wall ms (cpu ms):\n", pages, pages - 1,
              runs());
  std::printf("  apply_plan %.0f (%.0f), mutool merge %.0f (%.0f): ratio %.2f wall, %.2f cpu (goal <= 1)\n", engine.w(),
              engine.c(), peer.w(), peer.c(), engine.w() / peer.w(), engine.c() / peer.c());
  std::printf("  size: source %llu, apply_plan %llu (%.3fx), mutool %llu (%.3fx) (goal <= 1.05x)\n",
              static_cast<unsigned long long>(source_bytes), static_cast<unsigned long long>(engine_bytes),
              static_cast<double>(engine_bytes) / static_cast<double>(source_bytes),
              static_cast<unsigned long long>(mutool_bytes),
              static_cast<double>(mutool_bytes) / static_cast<double>(source_bytes));
  std::printf("  reopen: source %.1f (%.1f), output %.1f (%.1f): ratio %.2f wall (goal <= 1.1)\n", reopen_source.w(),
              reopen_source.c(), reopen_output.w(), reopen_output.c(), reopen_output.w() / reopen_source.w());
  std::printf("  strict reading of the output %.1f (%.1f) (goal < 100)\n", strict.w(), strict.c());
  std::error_code ec;
  // With an error code remove_all reports failure without throwing, so a leftover directory does
  // not spoil a finished run.
  fs::remove_all(dir, ec);
  return 0;
}
