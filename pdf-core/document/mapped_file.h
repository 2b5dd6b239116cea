#pragma once
// A read-only view of an open file's bytes, for the raw scans that read a whole file.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace quorvan::core {

class MappedFile {
 public:
  // Maps the file behind `fd` (which stays the caller's) as it is now; none when that fails.
  static std::optional<MappedFile> map(int fd);
  MappedFile(MappedFile&& o) noexcept;
  MappedFile(const MappedFile&) = delete;
  ~MappedFile();
  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// Runs `read` over mapped bytes. A file cut short by another process while it is read makes the
// mapping fault (SIGBUS); that is caught and answered as none instead of ending the program.
// `read` must own nothing that needs a destructor across the fault (such state is abandoned).
std::optional<bool> read_mapped_guarded(const std::function<bool()>& read);

}  // namespace quorvan::core
