/*
 * Maps a whole file read-only and turns a SIGBUS during a guarded read into an empty answer. The
 * handler is installed once for the process, while the jump target is per thread, so a fault
 * returns to the read that caused it. Faults outside a guarded read go to the earlier handler or
 * the default action.
 */
#include "pdf-core/document/mapped_file.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <mutex>
#include <utility>

namespace quorvan::core {
namespace {

thread_local sigjmp_buf* t_fault_target = nullptr;
struct sigaction g_previous {};

void on_sigbus(int sig, siginfo_t* info, void* ctx) {
  if (t_fault_target) siglongjmp(*t_fault_target, 1);
  // Not ours: hand it to whoever was there before, or die as the signal wants.
  if (g_previous.sa_flags & SA_SIGINFO) {
    if (g_previous.sa_sigaction) return g_previous.sa_sigaction(sig, info, ctx);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    return g_previous.sa_handler(sig);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void install_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = on_sigbus;
    // With SA_NODEFER the signal is not blocked inside the handler, so the raise at its end takes
    // effect at once.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &g_previous);
  });
}

}  // namespace

std::optional<MappedFile> MappedFile::map(int fd) {
  struct stat st {};
  // Empty files are turned away here, since mmap refuses a length of zero.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return std::nullopt;
  auto size = static_cast<std::size_t>(st.st_size);
  void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (p == MAP_FAILED) return std::nullopt;
  return MappedFile(p, size);
}

MappedFile::MappedFile(MappedFile&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}

MappedFile::~MappedFile() {
  if (data_) munmap(data_, size_);
}

std::optional<bool> read_mapped_guarded(const std::function<bool()>& read) {
  install_handler();
  sigjmp_buf target;
  // Kept so that a guarded read inside another gives the outer one its target back, on both ways
  // out.
  sigjmp_buf* outer = t_fault_target;
  // The 1 saves the signal mask, which the jump out of the handler then restores.
  if (sigsetjmp(target, 1) != 0) {
    t_fault_target = outer;
    return std::nullopt;
  }
  t_fault_target = &target;
  bool result = read();
  t_fault_target = outer;
  return result;
}

}  // namespace quorvan::core
