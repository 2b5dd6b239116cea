/*
 * Opens a regular file, notes its size once and reads it by position. Both factories end in the
 * private constructor, and from then on the object closes the descriptor when it is destroyed or
 * assigned over. The other readers go through read_some and differ in what they make of a short
 * count: an error, a plain false or a shorter result.
 */
#include "base/io/positional_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "base/io/os_error.h"

namespace quorvan::base {

IoResult<PositionalFile> PositionalFile::open(const std::filesystem::path& path) {
  // O_NONBLOCK so that opening a FIFO cannot block; it is refused below and cleared for files.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close may overwrite errno, so the cause is kept first.
    int err = errno;
    ::close(fd);
    return std::unexpected(os_error_text(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    return std::unexpected(kNotRegularFileText);
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return PositionalFile(fd, static_cast<std::uint64_t>(st.st_size));
}

// The size is taken on the caller's word, with no fstat here; read_all later asks for exactly that
// many bytes.
IoResult<PositionalFile> PositionalFile::duplicate(int fd, std::uint64_t size) {
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(os_error_text(errno));
  return PositionalFile(copy, size);
}

// The source is left with -1, which its destructor skips, so the descriptor is closed once.
PositionalFile::PositionalFile(PositionalFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)), size_(o.size_) {}

PositionalFile& PositionalFile::operator=(PositionalFile&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    size_ = o.size_;
  }
  return *this;
}

PositionalFile::~PositionalFile() {
  if (fd_ >= 0) ::close(fd_);
}

IoResult<std::size_t> PositionalFile::read_some(std::uint64_t pos, void* buf, std::size_t len) const {
  auto* out = static_cast<unsigned char*>(buf);
  std::size_t got = 0;
  while (got < len) {
    // pread may return less than asked: with 60 of 100 bytes read, the next turn asks for 40 at
    // pos + 60.
    ssize_t n = ::pread(fd_, out + got, len - got, static_cast<off_t>(pos + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    // Zero means the end of the file, which is a short count and not an error.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

bool PositionalFile::read_at(std::uint64_t pos, void* buf, std::size_t len) const {
  auto got = read_some(pos, buf, len);
  return got && *got == len;
}

IoResult<std::string> PositionalFile::read_head(std::size_t len) const {
  std::string out(len, '\0');
  auto got = read_some(0, out.data(), len);
  if (!got) return std::unexpected(got.error());
  out.resize(*got);
  return out;
}

IoResult<std::vector<std::uint8_t>> PositionalFile::read_all() const {
  // Sized from the length noted at opening, so bytes appended since then are not read.
  std::vector<std::uint8_t> out(size_);
  auto got = read_some(0, out.data(), out.size());
  if (!got) return std::unexpected(got.error());
  if (*got != out.size()) return std::unexpected(kFileEndsEarlyText);
  return out;
}

}  // namespace quorvan::base
