/*
 * Turns the module's bytes into a table of calls by copying them to an anonymous memory file,
 * opening that as a shared library and asking its entry function. Failures come back as text, and
 * the descriptor is closed on each path once it exists.
 */
#include "apps/desktop/platform/window/view_module.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "base/io/os_error.h"
#include "base/memory/resident_pages.h"
#include "base/text/text_format.h"

namespace quorvan::platform {

std::expected<const ViewCalls*, std::string> load_view_module(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::unexpected(std::string("the program carries no web view module"));
  int fd = memfd_create("quorvan-view", MFD_CLOEXEC);
  if (fd < 0) return std::unexpected(base::fill("memfd_create: {}", base::os_error_text(errno)));
  // write may accept only part of the bytes, so `done` advances by what was taken and the rest
  // follows. An interrupted call is repeated; a result of zero counts as failure, so the loop
  // cannot spin.
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The text is taken before close, which may change errno.
      std::string why = base::os_error_text(errno);
      close(fd);
      return std::unexpected(base::fill("writing the web view module: {}", why));
    }
    done += static_cast<std::size_t>(n);
  }
  // The module runs from the memory file; the program's copy is not read again.
  base::drop_resident_pages(bytes);
  // Kept for the process's life; the mapping outlives the descriptor.
  void* module = dlopen(base::fill("/proc/self/fd/{}", fd).c_str(), RTLD_NOW | RTLD_LOCAL);
  close(fd);
  if (!module) {
    const char* why = dlerror();
    return std::unexpected(base::fill("the web view module: {}", why ? why : "?"));
  }
  auto entry = reinterpret_cast<ViewModuleEntry>(dlsym(module, kViewModuleEntry));
  const ViewCalls* calls = entry ? entry(sizeof(Shell::Impl), sizeof(ShellOptions)) : nullptr;
  if (!calls) return std::unexpected(std::string("the web view module does not fit this program"));
  return calls;
}

}  // namespace quorvan::platform
