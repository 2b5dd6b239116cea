#pragma once
// A regular file open for reading at given positions (pread): no shared offset, no mapping, so a file
// cut short by another process only makes a read come back short. Owns the descriptor.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvan::base {

// An I/O failure as the answer shows it: the system's text ("... (os error N)") or one of the texts here.
template <class T>
using IoResult = std::expected<T, std::string>;

inline constexpr const char* kNotRegularFileText = "это не обычный файл";
inline constexpr const char* kFileEndsEarlyText = "файл оборвался раньше, чем ожидалось";

class PositionalFile {
 public:
  // Opens for reading without following a final link into a FIFO or device: only regular files.
  static IoResult<PositionalFile> open(const std::filesystem::path& path);
  // Reads the same open file as `fd` through a duplicate of it (the caller keeps `fd`), as `size` bytes
  // long: a second reader of a file that is open, whatever now stands at its path.
  static IoResult<PositionalFile> duplicate(int fd, std::uint64_t size);
  PositionalFile(PositionalFile&& o) noexcept;
  PositionalFile& operator=(PositionalFile&& o) noexcept;
  PositionalFile(const PositionalFile&) = delete;
  ~PositionalFile();

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }
  // Reads exactly `len` bytes at `pos`; false when the file ends first or a read fails.
  bool read_at(std::uint64_t pos, void* buf, std::size_t len) const;
  // Up to `len` bytes at `pos`; fewer when the file ends first.
  IoResult<std::size_t> read_some(std::uint64_t pos, void* buf, std::size_t len) const;
  // Up to `len` bytes from the start; fewer when the file is shorter.
  IoResult<std::string> read_head(std::size_t len) const;
  // Exactly `size()` bytes from the start (kFileEndsEarlyText when the file is shorter by now).
  IoResult<std::vector<std::uint8_t>> read_all() const;

 private:
  PositionalFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace quorvan::base
