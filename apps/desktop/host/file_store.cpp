#include "apps/desktop/host/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

#include "base/io/os_error.h"
#include "base/io/private_folder.h"
#include "pdf-core/fonts/font_text.h"

namespace quorvan::host {

namespace fs = std::filesystem;
using core::CoreError;
using core::fail;

core::Result<fs::path> system_path(const std::string& text) {
  if (text.find('\0') != std::string::npos) return fail(CoreError::io_errno(EINVAL));
  return fs::path(text);
}

core::Status make_private_folder(const fs::path& dir) {
  auto made = base::private_folder(dir.parent_path(), dir.filename().native());
  if (!made) return fail(CoreError::io(std::move(made.error())));
  return {};
}

core::Result<std::string> read_whole_file(const fs::path& path) {
  // Not blocking on open: a FIFO planted under a file's name must not hold the command thread.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(CoreError::io_errno(errno));
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(CoreError::io_errno(err));
  }
  // Only regular files: a folder, a device or a pipe has no whole contents to read.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(CoreError::io_errno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  }
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(CoreError::io_errno(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

core::Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(CoreError::io_errno(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

core::Status create_folders(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(CoreError::io(base::os_error_text(ec.value())));
  return {};
}

namespace {

std::string temp_suffix() {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t seed = std::random_device{}();
  std::uint64_t n = counter.fetch_add(1) ^ (seed << 20);
  return std::to_string(::getpid()) + "-" + std::to_string(n);
}

}  // namespace

StagedFile::StagedFile(StagedFile&& o) noexcept
    : temp_(std::move(o.temp_)), target_(std::move(o.target_)) {
  o.temp_.clear();
}

StagedFile& StagedFile::operator=(StagedFile&& o) noexcept {
  if (this != &o) {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_ = std::move(o.temp_);
    target_ = std::move(o.target_);
    o.temp_.clear();
  }
  return *this;
}

StagedFile::~StagedFile() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

core::Result<StagedFile> StagedFile::write(const fs::path& target, std::span<const std::uint8_t> bytes) {
  StagedFile staged;
  staged.target_ = target;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    fs::path temp = target.parent_path() /
                    ("." + target.filename().string() + "." + temp_suffix() + ".part");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) staged.temp_ = std::move(temp);
    else if (errno != EEXIST) return fail(CoreError::io_errno(errno));
  }
  if (fd < 0) return fail(CoreError::io_errno(EEXIST));
  auto st = write_all(fd, bytes);
  if (st && ::fsync(fd) != 0) st = fail(CoreError::io_errno(errno));
  if (::close(fd) != 0 && st) st = fail(CoreError::io_errno(errno));
  if (!st) return fail(st.error());  // the destructor removes the temporary file
  return staged;
}

core::Status StagedFile::commit() {
  if (temp_.empty()) return fail(CoreError::io_errno(EINVAL));
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(CoreError::io_errno(errno));
  temp_.clear();
  return {};
}

core::Status replace_file(const fs::path& target, std::span<const std::uint8_t> bytes) {
  auto staged = StagedFile::write(target, bytes);
  if (!staged) return fail(staged.error());
  return staged->commit();
}

std::string lossy_text(std::string_view bytes) {
  if (core::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  for (char32_t c : core::decode_utf8_lossy(bytes)) core::append_utf8(out, c);
  return out;
}

std::string path_text(const fs::path& path) { return lossy_text(path.native()); }

}  // namespace quorvan::host
