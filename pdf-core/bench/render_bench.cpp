// Rendering every page of the largest corpus document at 1240 px: the engine's road against bare PDFium
// calls in the same process, and the open with the page summary inside the process. Against other programs,
// whole process to whole process: bench/process_bench.cpp.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "pdf-core/document/document_info.h"
#include "pdf-core/document/open.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/pdf/pdfium_api.h"
#include "pdf-core/reading/render.h"

namespace {
using namespace quorvan::core;
namespace pdf = quorvan::core::pdf;

const std::string kFile = std::string(QUORVAN_FIXTURES) + "/corpus/large-r-refman-2415p.pdf";
constexpr std::uint32_t kWidth = 1240;

// Each benchmark leaves the figure of its latest iteration here (pages per second, or seconds for
// the open), so that main can set them side by side after the run. A benchmark left out by a
// command-line filter leaves its figure at 0.
double g_engine_rate = 0, g_bare_rate = 0, g_open_s = 0;

// Ends the process when the file does not open, so the callers use the result unchecked.
std::unique_ptr<OwnedDocument> open_large() {
  auto doc = open_document_file(kFile, std::nullopt);
  if (!doc) {
    std::fprintf(stderr, "cannot open %s: %s\n", kFile.c_str(), core_error_display(doc.error()).c_str());
    std::exit(1);
  }
  return std::move(*doc);
}

void BM_RenderEngine(benchmark::State& state) {
  auto doc = open_large();
  // The temporary lock goes at the end of this statement, so none is held here while
  // render_page_bitmap runs below.
  auto n = static_cast<std::uint32_t>(doc->document.page_count(pdf::PdfiumLock()));
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (std::uint32_t i = 0; i < n; ++i) {
      auto b = render_page_bitmap(*doc, i, WidthTarget{kWidth});
      benchmark::DoNotOptimize(b);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    g_engine_rate = n / s;
  }
  state.counters["pages_per_s"] = g_engine_rate;
}

void BM_RenderBarePdfium(benchmark::State& state) {
  auto doc = open_large();
  // Held for the whole benchmark, so the loop has no locking cost per page. Declared after `doc`,
  // it is released before the document is destroyed.
  pdf::PdfiumLock lock;
  const auto& api = pdf::api(lock);
  int n = doc->document.page_count(lock);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      pdf::FPDF_PAGE page = api.FPDF_LoadPage(doc->document.get(), i);
      float w = api.FPDF_GetPageWidthF(page), h = api.FPDF_GetPageHeightF(page);
      // The height keeps the page's proportions, rounded to the nearest pixel: a 612 x 792 pt page
      // gives 792 * 1240 / 612 = 1604.7, so 1605 rows.
      int bw = kWidth, bh = static_cast<int>(h * (kWidth / w) + 0.5f);
      pdf::FPDF_BITMAP bmp = api.FPDFBitmap_CreateEx(bw, bh, pdf::FPDFBitmap_BGRA, nullptr, 0);
      // Rendering draws over what the bitmap already holds, so it is first filled with opaque
      // white.
      api.FPDFBitmap_FillRect(bmp, 0, 0, bw, bh, 0xFFFFFFFF);
      api.FPDF_RenderPageBitmap(bmp, page, 0, 0, bw, bh, 0, pdf::FPDF_ANNOT | pdf::FPDF_REVERSE_BYTE_ORDER);
      benchmark::DoNotOptimize(api.FPDFBitmap_GetBuffer(bmp));
      api.FPDFBitmap_Destroy(bmp);
      api.FPDF_ClosePage(page);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    g_bare_rate = n / s;
  }
  state.counters["pages_per_s"] = g_bare_rate;
}

void BM_OpenAndSummary(benchmark::State& state) {
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto doc = open_large();
    auto info = document_info_of(*doc);
    benchmark::DoNotOptimize(info);
    // Read before `doc` and `info` are destroyed, so closing the document is not in this figure,
    // though it is in the benchmark library's own time.
    g_open_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
}

BENCHMARK(BM_RenderEngine)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RenderBarePdfium)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenAndSummary)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a value already in the environment, so a caller can measure another
  // PDFium build.
  setenv("QUORVAN_PDFIUM_LIB", QUORVAN_PDFIUM_DEV_LIB, 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nrender at %u px: engine %.1f pages/s, bare PDFium %.1f pages/s, ratio %.3f (goal >= 0.9)\n", kWidth,
              g_engine_rate, g_bare_rate, g_bare_rate > 0 ? g_engine_rate / g_bare_rate : 0.0);
  std::printf("open + summary inside the process: %.1f ms (beside qpdf as whole processes: process_bench)\n",
              g_open_s * 1e3);
  return 0;
}
