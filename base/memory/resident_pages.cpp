#include "base/memory/resident_pages.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quorvan::base {

namespace {

struct Span {
  std::uintptr_t start, end;
  bool read_only_file = false;
};

// Whether the span lies in one loaded object's segment that is never written (relocated data, even once made
// read-only, is written at load and must not go back to the file's bytes).
int find_segment(dl_phdr_info* info, std::size_t, void* data) {
  auto* span = static_cast<Span*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W)) continue;
    const std::uintptr_t from = info->dlpi_addr + ph.p_vaddr;
    if (span->start >= from && span->end <= from + ph.p_filesz) {
      span->read_only_file = true;
      return 1;
    }
  }
  return 0;
}

}  // namespace

bool drop_resident_pages(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return false;
  Span span{reinterpret_cast<std::uintptr_t>(bytes.data()),
            reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.size()};
  dl_iterate_phdr(find_segment, &span);
  if (!span.read_only_file) return false;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (span.start + page - 1) / page * page;
  const std::uintptr_t end = span.end / page * page;
  if (end <= first) return false;
  return ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) == 0;
}

}  // namespace quorvan::base
