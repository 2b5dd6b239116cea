// Whole process against whole process on the same file and the same output:
//  (a) 20 pages at 150 dpi rendered through quorvan-runner --raw-bytes (the pixels read off its pipe and
//      dropped) against `mutool draw -r 150` and `pdftoppm -r 150` writing the same pages as PPM: the CPU
//      time, user + system, of each process;
//  (b) open_document through the runner, from the process's start to its answer line and to its exit, wall
//      and CPU, against `qpdf --show-npages` from its start to its end.
//  (c) numbers with a crop, and a picture stamp on every page, over the 2415-page manual through the runner
//      (open, apply_plan, exit) against `qpdf --overlay` of a one-page PDF of the same stamp, start to end.
// The roads take turns run after run; medians are printed beside their baselines. The parts to run may be
// named: process_bench open stamps.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kCorpus = std::string(QUORVAN_FIXTURES) + "/corpus/";
constexpr int kRuns = 7;
constexpr int kPages = 20;
constexpr int kDpi = 150;

struct Run {
  double cpu_s = -1;         // user + system of the whole process
  double answer_cpu_s = -1;  // user + system up to the first answer line, in the kernel's clock ticks
  double wall_s = -1;        // from the start to the answer (or the end)
  double whole_s = -1;       // from the start to the end
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// Starts `argv` with its standard input from `in_fd` (or /dev/null) and its output into `out_fd` (or /dev/null),
// both opened close-on-exec so that the child holds no other end of its pipes; -1 when it cannot start.
pid_t start(const std::vector<std::string>& argv, int in_fd, int out_fd) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (in_fd >= 0)
    posix_spawn_file_actions_adddup2(&fa, in_fd, 0);
  else
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  else
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// The CPU time of the ended child; -1 when it failed.
double finish(pid_t pid) {
  int status = 0;
  rusage r{};
  if (wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return seconds(r.ru_utime) + seconds(r.ru_stime);
}

// A peer's whole run.
Run run_tool(const std::vector<std::string>& argv) {
  const auto t0 = Clock::now();
  pid_t pid = start(argv, -1, -1);
  if (pid < 0) return {};
  Run r;
  r.cpu_s = finish(pid);
  r.wall_s = std::chrono::duration<double>(Clock::now() - t0).count();
  r.whole_s = r.wall_s;
  return r;
}

// User + system time of the running process `pid` so far, all its threads, ended ones too; -1 when unknown.
double cpu_so_far(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char buf[1024];
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // The fields after the name in parentheses, which may hold spaces: utime and stime are the 12th and 13th.
  const char* p = std::strrchr(buf, ')');
  unsigned long utime = 0, stime = 0;
  if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool write_all(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The runner given `requests` (one JSON line each, written before it starts); `answers` lines read, a line
// {"raw":N} followed by its N bytes, which are dropped. wall_s ends at the first answer's line.
Run run_runner(const std::string& requests, int answers) {
  int out[2];
  // The requests wait in memory of their own, whatever their size: the runner never waits for them, nor
  // they for its answers.
  const int in = memfd_create("requests", MFD_CLOEXEC);
  if (in < 0) return {};
  bool ok = write_all(in, requests) && lseek(in, 0, SEEK_SET) == 0;
  if (!ok || pipe2(out, O_CLOEXEC) != 0) {
    close(in);
    return {};
  }
  const auto t0 = Clock::now();
  pid_t pid = start({QUORVAN_RUNNER, "--raw-bytes"}, in, out[1]);
  close(in);
  close(out[1]);
  if (pid < 0) return {};
  Run r;
  std::string line;
  std::vector<char> buf(1 << 20);
  std::size_t skip = 0;
  int seen = 0;
  while (ok && seen < answers) {
    ssize_t n = read(out[0], buf.data(), buf.size());
    if (n <= 0) break;
    for (ssize_t i = 0; i < n;) {
      if (skip) {
        std::size_t take = std::min<std::size_t>(skip, static_cast<std::size_t>(n - i));
        skip -= take;
        i += static_cast<ssize_t>(take);
        if (!skip) ++seen;
        continue;
      }
      char c = buf[static_cast<std::size_t>(i++)];
      if (c != '\n') {
        line += c;
        continue;
      }
      if (r.wall_s < 0) {
        r.wall_s = std::chrono::duration<double>(Clock::now() - t0).count();
        r.answer_cpu_s = cpu_so_far(pid);
      }
      if (line.rfind("{\"raw\":", 0) == 0) {
        skip = std::strtoull(line.c_str() + 7, nullptr, 10);
        if (!skip) ++seen;
      } else if (line.rfind("{\"ok\":", 0) == 0) {
        ++seen;
      } else {
        ok = false;  // an error answer: the run does not count
        break;
      }
      line.clear();
    }
  }
  close(out[0]);
  const double cpu = finish(pid);
  if (!ok || seen < answers) return {};
  r.cpu_s = cpu;
  r.whole_s = std::chrono::duration<double>(Clock::now() - t0).count();
  return r;
}

std::string open_request(const std::string& path) {
  return "{\"cmd\":\"open_document\",\"args\":{\"path\":\"" + path + "\"}}\n";
}

std::string render_requests(const std::string& path, int width_px) {
  std::string s = open_request(path);
  for (int i = 0; i < kPages; ++i) {
    s += "{\"cmd\":\"render_page\",\"args\":{\"docId\":1,\"index\":" + std::to_string(i) +
         ",\"width\":" + std::to_string(width_px) + "}}\n";
  }
  return s;
}

double med(const std::vector<Run>& runs, double Run::*field) {
  std::vector<double> v;
  for (const Run& r : runs) {
    if (r.*field >= 0) v.push_back(r.*field);
  }
  return v.size() == runs.size() ? quorvan::bench::median(v) : -1;
}

void print_ratio(const char* what, double ours, const char* peer, double theirs, double goal) {
  std::printf("  %-26s %8.1f ms   %-22s %8.1f ms   ratio %.2f (goal <= %.1f)\n", what, ours * 1e3, peer, theirs * 1e3,
              theirs > 0 && ours >= 0 ? ours / theirs : 0.0, goal);
}

void render_bench(const std::string& name, const fs::path& work) {
  const std::string path = kCorpus + name;
  std::vector<Run> ours, mutool, poppler;
  // The width the peers draw at 150 dpi: the manual's pages are letter, the other's A4.
  const int width_px = static_cast<int>(std::lround((name.starts_with("cjk") ? 595.28 : 612.0) * kDpi / 72.0));
  const std::string requests = render_requests(path, width_px);
  const std::string pages = "1-" + std::to_string(kPages);
  for (int i = 0; i < kRuns; ++i) {
    ours.push_back(run_runner(requests, kPages + 1));
    mutool.push_back(run_tool(
        {"/usr/bin/mutool", "draw", "-q", "-r", std::to_string(kDpi), "-o", (work / "m%d.ppm").string(), path, pages}));
    poppler.push_back(run_tool({"/usr/bin/pdftoppm", "-r", std::to_string(kDpi), "-f", "1", "-l",
                                std::to_string(kPages), path, (work / "p").string()}));
  }
  std::printf("render %d pages at %d dpi (%d px wide), %s, CPU user+sys, median of %d:\n", kPages, kDpi, width_px,
              name.c_str(), kRuns);
  print_ratio("quorvan-runner", med(ours, &Run::cpu_s), "mutool draw", med(mutool, &Run::cpu_s), 1.0);
  print_ratio("", med(ours, &Run::cpu_s), "pdftoppm", med(poppler, &Run::cpu_s), 1.0);
}

void open_bench(const std::string& label, const std::string& path) {
  std::vector<Run> ours, qpdf;
  const std::string request = open_request(path);
  for (int i = 0; i < kRuns; ++i) {
    ours.push_back(run_runner(request, 1));
    qpdf.push_back(run_tool({"/usr/bin/qpdf", "--show-npages", path}));
  }
  std::printf("open + summary, %s, the runner to its answer and to its exit, median of %d:\n", label.c_str(), kRuns);
  print_ratio("to answer (wall)", med(ours, &Run::wall_s), "qpdf --show-npages", med(qpdf, &Run::wall_s), 1.5);
  print_ratio("to answer (CPU)", med(ours, &Run::answer_cpu_s), "qpdf --show-npages", med(qpdf, &Run::cpu_s), 1.5);
  print_ratio("to exit (wall)", med(ours, &Run::whole_s), "qpdf --show-npages", med(qpdf, &Run::whole_s), 1.5);
  print_ratio("to exit (CPU)", med(ours, &Run::cpu_s), "qpdf --show-npages", med(qpdf, &Run::cpu_s), 1.5);
}

// A picture of `w` x `h` as add_signature's request: a coloured, half-transparent grid.
std::string signature_request(int w, int h) {
  std::string s = "{\"cmd\":\"add_signature\",\"args\":{\"width\":" + std::to_string(w) +
                  ",\"height\":" + std::to_string(h) + ",\"rgba\":[";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int a = (x / 8 + y / 8) % 2 ? 255 : 128;
      s += std::to_string(200) + "," + std::to_string(x * 255 / w) + "," + std::to_string(y * 255 / h) + "," +
           std::to_string(a) + (x + 1 == w && y + 1 == h ? "" : ",");
    }
  }
  return s + "]}}\n";
}

// apply_plan over pages 0 .. count - 1 of document 1 into `out`, with `extra` (JSON members) added.
std::string plan_request(int count, const std::string& extra, const std::string& out) {
  std::string s = "{\"cmd\":\"apply_plan\",\"args\":{\"path\":\"" + out + "\",\"plan\":{\"pages\":[";
  for (int i = 0; i < count; ++i) {
    s += "{\"source\":1,\"pageIndex\":" + std::to_string(i) + ",\"rotationDeg\":0}" + (i + 1 == count ? "" : ",");
  }
  return s + "]" + extra + "}}}\n";
}

std::string stamps_on(int count) {
  std::string s = ",\"stamps\":[";
  for (int i = 0; i < count; ++i) {
    s += "{\"signature\":0,\"page\":" + std::to_string(i) +
         ",\"x\":0.2,\"y\":0.4,\"width\":0.6,\"rotationDeg\":30,\"opacity\":0.5}" + (i + 1 == count ? "" : ",");
  }
  return s + "]";
}

// Numbering with crop, and a watermark (a picture stamp on every page), over the whole manual: the runner
// opening it, applying the plan and ending, against qpdf laying a one-page PDF of the same stamp over every
// page of it.
void stamp_bench(const fs::path& work) {
  const std::string manual = kCorpus + "large-r-refman-2415p.pdf";
  constexpr int kManualPages = 2415;
  const std::string out = (work / "out.pdf").string(), stamp = (work / "stamp.pdf").string();
  const std::string picture = signature_request(200, 100);
  // The stamp as a page of its own: the same picture in the same place of a blank letter page.
  const std::string make_stamp = "{\"cmd\":\"open_blank\",\"args\":{\"width\":612,\"height\":792}}\n" + picture +
                                 plan_request(1, stamps_on(1), stamp);
  if (run_runner(make_stamp, 3).cpu_s < 0) {
    std::printf("stamps: the stamp's page could not be made\n");
    return;
  }
  const std::string numbering =
      open_request(manual) +
      plan_request(kManualPages,
                   ",\"numbering\":{\"place\":\"bottomCenter\",\"format\":\"{n} / {всего}\",\"start\":1,\"from\":0,"
                   "\"to\":2414,\"sizePt\":10,\"marginPt\":20,\"color\":[0,0,0]},\"crop\":{\"left\":0.05,"
                   "\"right\":0.05,\"top\":0.05,\"bottom\":0.05,\"byContent\":false,\"from\":0,\"to\":2414}",
                   out);
  const std::string watermark =
      open_request(manual) + picture + plan_request(kManualPages, stamps_on(kManualPages), out);
  std::vector<Run> numbered, marked, qpdf;
  for (int i = 0; i < kRuns; ++i) {
    numbered.push_back(run_runner(numbering, 2));
    marked.push_back(run_runner(watermark, 3));
    qpdf.push_back(run_tool({"/usr/bin/qpdf", "--overlay", stamp, "--", manual, out}));
  }
  std::printf("2415 pages (large-r-refman-2415p.pdf), open + apply_plan + exit, whole process, median of %d:\n", kRuns);
  print_ratio("numbers + crop (wall)", med(numbered, &Run::whole_s), "qpdf --overlay", med(qpdf, &Run::whole_s), 1.0);
  print_ratio("watermark (wall)", med(marked, &Run::whole_s), "qpdf --overlay", med(qpdf, &Run::whole_s), 1.0);
  print_ratio("watermark (CPU)", med(marked, &Run::cpu_s), "qpdf --overlay", med(qpdf, &Run::cpu_s), 1.0);
}

}  // namespace

// The parts named on the command line (render, open, stamps), all of them without any.
int main(int argc, char** argv) {
  setenv("QUORVAN_PDFIUM_LIB", QUORVAN_PDFIUM_DEV_LIB, 0);
  const std::vector<std::string> parts(argv + 1, argv + argc);
  const auto wanted = [&](const char* part) { return parts.empty() || std::ranges::count(parts, part) > 0; };
  std::error_code ec;
  const fs::path work = fs::temp_directory_path() / ("quorvan-process-bench-" + std::to_string(getpid()));
  fs::create_directories(work, ec);
  if (wanted("render")) {
    render_bench("large-r-refman-2415p.pdf", work);
    render_bench("cjk-ctex-manual-175p.pdf", work);
  }
  if (wanted("open")) {
    // The middle size: the manual's first 429 pages as qpdf writes them.
    const std::string part = (work / "refman-429p.pdf").string();
    const std::string manual = kCorpus + "large-r-refman-2415p.pdf";
    const bool have_part = run_tool({"/usr/bin/qpdf", "--empty", "--pages", manual, "1-429", "--", part}).cpu_s >= 0;
    open_bench("2415 pages (large-r-refman-2415p.pdf)", manual);
    if (have_part) open_bench("429 pages (the manual's first 429)", part);
    open_bench("175 pages (cjk-ctex-manual-175p.pdf)", kCorpus + "cjk-ctex-manual-175p.pdf");
  }
  if (wanted("stamps")) stamp_bench(work);
  fs::remove_all(work, ec);
  return 0;
}
