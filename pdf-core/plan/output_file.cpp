#include "pdf-core/plan/output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "pdf-core/plan/fault_hook.h"

namespace quorvan::plan {
namespace fs = std::filesystem;

fs::path temporary_path_for(const fs::path& target) {
  fs::path t = target;
  if (t.has_relative_path() && t.filename().empty()) t = t.parent_path();  // "dir/" names "dir"
  std::string name = t.filename().native();
  fs::path folder;
  if (name.empty() || name == "." || name == "..") {
    name = "output.pdf";
    folder = t.has_relative_path() ? t.parent_path() : fs::path(".");
  } else {
    folder = t.parent_path();
  }
  fs::path file = "." + name + ".quorvan-tmp";
  return folder.empty() ? file : folder / file;
}

core::Result<OutputFile> OutputFile::create(const fs::path& target) {
  fs::path temp = temporary_path_for(target);
  if (fault_at("create")) return core::fail(core::CoreError::io_write_errno(EIO));
  // O_NOFOLLOW: a link planted under the temporary name is refused, never written through.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return core::fail(core::CoreError::io_write_errno(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = errno ? errno : EINVAL;
    ::close(fd);
    return core::fail(core::CoreError::io_write_errno(err));
  }
  return OutputFile(target, std::move(temp), fd);
}

OutputFile::OutputFile(OutputFile&& o) noexcept
    : target_(std::move(o.target_)),
      temp_(std::move(o.temp_)),
      fd_(std::exchange(o.fd_, -1)),
      committed_(std::exchange(o.committed_, true)) {}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (committed_) return;
  committed_ = true;
  // Removed while still open, as the handle's owner; a failed removal is not reported.
  if (!temp_.empty()) ::unlink(temp_.c_str());
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

core::Status OutputFile::write(std::string_view bytes) {
  if (fault_at("write")) return core::fail(core::CoreError::io_write_errno(ENOSPC));
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return core::fail(core::CoreError::io_write_errno(errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

core::Status OutputFile::flush() {
  if (fault_at("flush")) return core::fail(core::CoreError::io_write_errno(EIO));
  if (::fsync(fd_) != 0) return core::fail(core::CoreError::io_write_errno(errno));
  return {};
}

core::Status OutputFile::commit() {
  struct stat st {};
  // A replaced file keeps who may read it; a new one gets the usual 0666 less the umask from open().
  if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (::fchmod(fd_, st.st_mode & 07777) != 0) {
      int err = errno;
      discard();
      return core::fail(core::CoreError::io_write_errno(err));
    }
  }
  if (::close(std::exchange(fd_, -1)) != 0) {
    int err = errno;
    discard();
    return core::fail(core::CoreError::io_write_errno(err));
  }
  if (fault_at("move")) {
    discard();
    return core::fail(core::CoreError::io_write_errno(EACCES));
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    int err = errno;
    discard();
    return core::fail(core::CoreError::io_write_errno(err));
  }
  committed_ = true;
  // The new directory entry reaches the disk too.
  fs::path folder = temp_.parent_path();
  if (folder.empty()) folder = ".";
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

}  // namespace quorvan::plan
