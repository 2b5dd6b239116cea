#include "pdf-core/pdf/file_reader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace quorvan::core::pdf {

Result<FileReader> FileReader::open(const std::filesystem::path& path) {
  // O_NONBLOCK so that opening a FIFO cannot block; it is refused below and cleared for files.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(CoreError::io_errno(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return fail(CoreError::io_errno(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return fail(CoreError::io_errno(EISDIR));
    return fail(CoreError::io("это не обычный файл"));
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return FileReader(fd, static_cast<std::uint64_t>(st.st_size));
}

Result<FileReader> FileReader::from_descriptor(int fd, std::uint64_t size) {
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return fail(CoreError::io_errno(errno));
  return FileReader(copy, size);
}

FileReader::FileReader(FileReader&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), size_(o.size_) {}

FileReader& FileReader::operator=(FileReader&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    size_ = o.size_;
  }
  return *this;
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileReader::read_at(std::uint64_t pos, void* buf, std::size_t len) const {
  auto* out = static_cast<unsigned char*>(buf);
  while (len > 0) {
    ssize_t n = ::pread(fd_, out, len, static_cast<off_t>(pos));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    out += n;
    pos += static_cast<std::uint64_t>(n);
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

Result<std::string> FileReader::read_head(std::size_t len) const {
  std::string out(len, '\0');
  std::size_t got = 0;
  while (got < len) {
    ssize_t n = ::pread(fd_, out.data() + got, len - got, static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(CoreError::io_errno(errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

FPDF_FILEACCESS* FileReader::access() {
  access_.m_FileLen = static_cast<unsigned long>(size_);
  access_.m_GetBlock = &FileReader::get_block;
  access_.m_Param = this;
  return &access_;
}

int FileReader::get_block(void* param, unsigned long pos, unsigned char* buf, unsigned long len) {
  auto* self = static_cast<FileReader*>(param);
  return self->read_at(pos, buf, len) ? 1 : 0;
}

}  // namespace quorvan::core::pdf
