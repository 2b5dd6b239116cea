// Reading the largest command argument the page sends: `add_image` with a 2000x2000 RGBA picture as a
// JSON array of 16 M numbers. Our road (Args over the text, then read_args<AddImageArgs>, as the command
// table does) against a plain nlohmann::json::parse of the same text, printed side by side. Then the
// large answers through the dispatcher, against nlohmann::json::dump of the same value.
//
// Memory, two ways, each run alone so one road's leftovers cannot hide the other's:
//  - heap: global operator new/delete below count live bytes (malloc_usable_size); peak minus the live
//    bytes at the start of the run. Exact for C++ allocations, blind to plain malloc.
//  - rss: the run happens in a forked child; peak RSS (ru_maxrss, whose high-water mark starts at the
//    RSS inherited at fork) minus the RSS read right after fork. Counts every page touched, freed
//    heap reused from the parent aside.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/desktop/host/app_state.h"
#include "apps/desktop/host/args.h"
#include "apps/desktop/host/command_args.h"
#include "apps/desktop/host/dispatcher.h"
#include "apps/desktop/host/document_commands.h"
#include "bench/bench_support.h"

// The counting operator new/delete below wrap malloc/free; inlined, GCC takes that for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<std::int64_t> g_live{0}, g_peak{0};

void note_alloc(void* p) {
  if (!p) return;
  const auto now = g_live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                   static_cast<std::int64_t>(malloc_usable_size(p));
  auto peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
void note_free(void* p) {
  if (p) g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
}
}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  void* p = std::malloc(n ? n : 1);
  note_alloc(p);
  return p;
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept {
  note_free(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {
using namespace quorvan;
using bench::median;

constexpr std::uint32_t kSide = 2000;
constexpr double kGoalSeconds = 0.25;
constexpr double kGoalMemoryFactor = 2.0;

const std::string& argument_text() {
  static const std::string text = [] {
    const std::size_t n = std::size_t{kSide} * kSide * 4;
    std::string s;
    s.reserve(n * 4 + 256);
    s += "{\"docId\":1,\"pageIndex\":0,\"image\":{\"width\":2000,\"height\":2000,\"rgba\":[";
    std::uint32_t x = 12345;  // fixed-seed LCG: the full spread of 1-3 digit numbers
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
      x = x * 1664525u + 1013904223u;
      const unsigned v = x >> 24;
      if (i) s += ',';
      int len = 0;
      if (v >= 100) buf[len++] = static_cast<char>('0' + v / 100);
      if (v >= 10) buf[len++] = static_cast<char>('0' + v / 10 % 10);
      buf[len++] = static_cast<char>('0' + v % 10);
      s.append(buf, static_cast<std::size_t>(len));
    }
    s += "]},\"x\":10,\"y\":20,\"width\":200,\"height\":200}";
    return s;
  }();
  return text;
}

// Our road; false when the argument was refused or came out wrong.
bool decode_ours() {
  host::Args args("add_image", argument_text());
  auto a = host::read_args<host::AddImageArgs>(args);
  benchmark::DoNotOptimize(a);
  return a && a->image.rgba.data.size() == std::size_t{kSide} * kSide * 4 && a->image.width == kSide;
}

// The first half of our road alone: validating the text and indexing its top-level members.
bool index_only() {
  host::Args args("add_image", argument_text());
  benchmark::DoNotOptimize(args);
  return args.is_object();
}

bool decode_nlohmann() {
  auto j = nlohmann::json::parse(argument_text());
  benchmark::DoNotOptimize(j);
  return j["image"]["rgba"].size() == std::size_t{kSide} * kSide * 4;
}

struct Road {
  const char* name;
  bool (*run)();
  std::vector<double> seconds;
  std::int64_t heap_extra = 0;
  long rss_extra_kb = 0;
  bool ok = true;
};
Road g_roads[] = {{"read_args<AddImageArgs>", decode_ours, {}, 0, 0, true},
                  {"nlohmann::json::parse", decode_nlohmann, {}, 0, 0, true},
                  {"  of ours: Args (validate)", index_only, {}, 0, 0, true}};

// One run in a forked child.
void measure_rss(Road& road) {
  const long extra = bench::child_peak_kb(road.run);
  if (extra < 0) road.ok = false;
  road.rss_extra_kb = extra;
}

void measure_heap(Road& road) {
  const auto base = g_live.load();
  g_peak.store(base);
  if (!road.run()) road.ok = false;
  road.heap_extra = g_peak.load() - base;
}

void BM_Decode(benchmark::State& state, Road* road) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!road->run()) {
      road->ok = false;
      state.SkipWithError("decode failed");
      return;
    }
    road->seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

template <class Work>
double median_ms(int runs, Work work) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return median(t);
}

// One command's answer through the dispatcher, and nlohmann::json::dump of the same value.
void answer_figures(host::AppState& state, const char* what, std::string_view command, const std::string& args) {
  std::size_t size = 0;
  const double ours = median_ms(5, [&] { size = host::dispatch(state, command, args).body.size(); });
  const auto value = nlohmann::json::parse(host::dispatch(state, command, args).body);
  const double dump = median_ms(15, [&] { benchmark::DoNotOptimize(value.dump()); });
  std::printf("%-38s %6.2f MB: dispatch (PDFium work + answer) median %7.2f ms; nlohmann dump alone %7.2f ms\n", what,
              size / 1e6, ours, dump);
}

// The largest answers on the 2415-page manual: its whole outline, the object list of the page (of
// the first 300) with the most objects, and every hit of a common word with its rectangles.
void large_answers() {
  const std::string file = std::string(QUORVAN_FIXTURES) + "/corpus/large-r-refman-2415p.pdf";
  host::AppState state;
  const auto opened = host::dispatch(state, "open_document", nlohmann::json{{"path", file}}.dump());
  if (opened.kind != host::Answer::Kind::Json) {
    std::printf("large answers: the manual did not open: %s\n", opened.body.c_str());
    return;
  }
  const auto doc = nlohmann::json::parse(opened.body)["docId"].get<std::uint32_t>();
  auto args = [&](std::uint32_t page) { return nlohmann::json{{"docId", doc}, {"page", page}}.dump(); };
  std::uint32_t densest = 0;
  std::size_t largest = 0;
  for (std::uint32_t page = 0; page < 300; ++page) {
    const auto a = host::dispatch(state, "list_objects", args(page));
    if (a.kind == host::Answer::Kind::Json && a.body.size() > largest) largest = a.body.size(), densest = page;
  }
  std::printf("\nlarge answers (2415-page manual):\n");
  answer_figures(state, "document_outline", "document_outline", nlohmann::json{{"docId", doc}}.dump());
  const std::string objects = "list_objects, page " + std::to_string(densest + 1);
  answer_figures(state, objects.c_str(), "list_objects", args(densest));
  const nlohmann::json search = {
      {"docId", doc}, {"query", "the"}, {"options", {{"matchCase", false}, {"wholeWord", false}}}, {"limit", 100000}};
  answer_figures(state, "search_text \"the\", whole document", "search_text", search.dump());

  // The answer writer alone on those hits, against nlohmann building and dumping the same value.
  const std::string search_text = search.dump();
  const host::Args search_args("search_text", search_text);
  auto hits = host::search_text(state, host::read_args<host::SearchTextArgs>(search_args).value());
  if (!hits) return;
  const double ours = median_ms(15, [&] { benchmark::DoNotOptimize(json::to_text(*hits)); });
  const double theirs = median_ms(15, [&] {
    nlohmann::json all = nlohmann::json::array();
    for (const auto& h : *hits) {
      all.push_back(
          {{"page", h.page}, {"x", h.x}, {"y", h.y}, {"width", h.width}, {"height", h.height}, {"context", h.context}});
    }
    benchmark::DoNotOptimize(all.dump());
  });
  std::printf("%zu search hits written: our writer %.2f ms; nlohmann::json build + dump %.2f ms\n", hits->size(), ours,
              theirs);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QUORVAN_PDFIUM_LIB", QUORVAN_PDFIUM_DEV_LIB, 0);
  const std::size_t text_len = argument_text().size();
  // Memory first, before the timing runs leave freed heap behind in this process.
  for (Road& r : g_roads) measure_rss(r);
  for (Road& r : g_roads) measure_heap(r);
  for (Road& r : g_roads) {
    benchmark::RegisterBenchmark((std::string("BM_Decode/") + r.name).c_str(), BM_Decode, &r)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nadd_image argument: %ux%u RGBA, %zu numbers, %zu bytes of text (%.1f MB)\n", kSide, kSide,
              std::size_t{kSide} * kSide * 4, text_len, text_len / 1e6);
  for (const Road& r : g_roads) {
    std::printf(
        "%-24s median %.1f ms of %zu runs, peak extra heap %.1f MB (%.2fx text), peak extra rss %.1f MB "
        "(%.2fx text)%s\n",
        r.name, median(r.seconds) * 1e3, r.seconds.size(), r.heap_extra / 1e6,
        static_cast<double>(r.heap_extra) / static_cast<double>(text_len), r.rss_extra_kb * 1024 / 1e6,
        r.rss_extra_kb * 1024.0 / static_cast<double>(text_len), r.ok ? "" : "  FAILED");
  }
  const Road& ours = g_roads[0];
  const double t = median(ours.seconds);
  const double mem = static_cast<double>(std::max<std::int64_t>(ours.heap_extra, ours.rss_extra_kb * 1024)) /
                     static_cast<double>(text_len);
  std::printf("goal: decoded in at most %.2f s with peak extra memory at most %.0fx the text: %.3f s, %.2fx -> %s\n",
              kGoalSeconds, kGoalMemoryFactor, t, mem,
              ours.ok && t <= kGoalSeconds && mem <= kGoalMemoryFactor ? "met" : "NOT met");
  std::printf("vs nlohmann: %.2fx faster, %.1fx less peak heap\n", t > 0 ? median(g_roads[1].seconds) / t : 0.0,
              ours.heap_extra > 0 ? static_cast<double>(g_roads[1].heap_extra) / ours.heap_extra : 0.0);
  large_answers();
  return 0;
}
