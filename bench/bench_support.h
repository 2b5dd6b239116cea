#pragma once
// What the benches share: the median of timed runs and a run's peak memory measured in a forked child.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace quorvan::bench {

// 0 with no runs.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline long current_rss_kb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Runs `run` (true when it did its work) once in a forked child: the peak RSS (ru_maxrss, whose high-water
// mark starts at the RSS inherited at fork) minus the RSS read right after fork, in KiB; -1 when the run
// failed or the child reported nothing.
template <class Run>
long child_peak_kb(Run run) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const long start = current_rss_kb();
    const bool ok = run();
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    const long extra = ok ? r.ru_maxrss - start : -1;
    (void)!::write(fds[1], &extra, sizeof extra);
    ::_exit(0);
  }
  ::close(fds[1]);
  long extra = -1;
  if (::read(fds[0], &extra, sizeof extra) != sizeof extra) extra = -1;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return extra;
}

}  // namespace quorvan::bench
