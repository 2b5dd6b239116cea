#include "base/io/safe_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "base/io/os_error.h"
#include "base/text/hex_digit.h"

namespace quorvan::base {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempMark = ".quorvan-tmp-";
constexpr std::size_t kTempDigits = 16;

std::unexpected<std::string> os_failure(int err) { return std::unexpected(os_error_text(err)); }

std::string random_hex() {
  std::uint64_t n = 0;
  if (::getrandom(&n, sizeof n, 0) != static_cast<ssize_t>(sizeof n)) {
    static std::uint64_t counter = 0;
    n = (static_cast<std::uint64_t>(::getpid()) << 32) ^ reinterpret_cast<std::uintptr_t>(&n) ^ ++counter;
  }
  std::string out(kTempDigits, '0');
  for (std::size_t i = 0; i < kTempDigits; ++i) out[i] = hex_digit(n >> (4 * i));
  return out;
}

// The file the save replaces: a link is followed to what it names (as far as that exists).
IoResult<fs::path> resolve_target(const fs::path& target, AtLink at_link) {
  std::error_code ec;
  fs::path resolved = target;
  struct stat st {};
  if (at_link == AtLink::Replace) {
    if (::lstat(resolved.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return resolved;
  } else {
    // Link by link, so that a link to a file not made yet names where that file is to be.
    for (int hops = 0; fs::is_symlink(fs::symlink_status(resolved, ec)); ++hops) {
      if (hops == 40) return os_failure(ELOOP);
      fs::path next = fs::read_symlink(resolved, ec);
      if (ec) return os_failure(ec.value());
      resolved = next.is_absolute() ? next : resolved.parent_path() / next;
    }
  }
  if (::stat(resolved.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return std::unexpected(kNotRegularFileText);
  } else if (errno != ENOENT) {
    return os_failure(errno);
  }
  return resolved;
}

void sync_folder(const fs::path& folder) {
  int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

fs::path temporary_stem_for(const fs::path& target) {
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

bool is_temporary_name(std::string_view name) {
  if (name.size() < 1 + kTempMark.size() + kTempDigits || name[0] != '.') return false;
  const std::size_t at = name.size() - kTempDigits - kTempMark.size();
  if (name.substr(at, kTempMark.size()) != kTempMark) return false;
  for (char c : name.substr(name.size() - kTempDigits)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::size_t remove_stale_temporaries(const fs::path& folder) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return 0;
  std::size_t removed = 0;
  const int dfd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    if (!is_temporary_name(e->d_name)) continue;
    // Only a plain file of its own: never a link, a FIFO, a device or a second name of another file.
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
      continue;
    }
    int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat now {};
    // A save in progress holds the lock; one whose process is gone holds nothing.
    if (::fstat(fd, &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (::unlinkat(dfd, e->d_name, 0) == 0) ++removed;
    }
    ::close(fd);
  }
  ::closedir(d);
  return removed;
}

// A temporary that carries its lock before it has a name, so that another save's cleanup can never take it
// for a leftover between its creation and its lock: an unnamed file in the folder, locked, then linked under
// a fresh name. None where the folder's file system has no unnamed files (or /proc is missing); the caller
// then creates the name directly.
namespace {

std::optional<std::pair<fs::path, int>> locked_before_named(const fs::path& stem, mode_t mode) {
  const fs::path folder = stem.parent_path().empty() ? fs::path(".") : stem.parent_path();
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return std::nullopt;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
      fs::path temp = stem;
      temp += "-" + random_hex();
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return {{temp, fd}};
      if (errno != EEXIST) break;
    }
  }
  ::close(fd);
  return std::nullopt;
}

}  // namespace

IoResult<SafeReplace> SafeReplace::begin(const fs::path& target, mode_t new_file_mode, AtLink at_link) {
  auto resolved = resolve_target(target, at_link);
  if (!resolved) return std::unexpected(resolved.error());
  const fs::path stem = temporary_stem_for(*resolved);
  remove_stale_temporaries(stem.parent_path());
  if (auto linked = locked_before_named(stem, new_file_mode)) {
    return SafeReplace(std::move(*resolved), std::move(linked->first), linked->second);
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path temp = stem;
    temp += "-" + random_hex();
    // O_EXCL: whatever stands at the name (a link, a FIFO, another save's file) is never opened.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, new_file_mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return os_failure(errno);
    }
    // Held until the file is renamed or removed: the mark of a live save.
    ::flock(fd, LOCK_EX | LOCK_NB);
    return SafeReplace(std::move(*resolved), std::move(temp), fd);
  }
  return os_failure(EEXIST);
}

SafeReplace::SafeReplace(SafeReplace&& o) noexcept
    : target_(std::move(o.target_)),
      temp_(std::move(o.temp_)),
      fd_(std::exchange(o.fd_, -1)),
      done_(std::exchange(o.done_, true)) {}

SafeReplace& SafeReplace::operator=(SafeReplace&& o) noexcept {
  if (this != &o) {
    discard();
    target_ = std::move(o.target_);
    temp_ = std::move(o.temp_);
    fd_ = std::exchange(o.fd_, -1);
    done_ = std::exchange(o.done_, true);
  }
  return *this;
}

SafeReplace::~SafeReplace() { discard(); }

void SafeReplace::discard() {
  if (!done_) {
    done_ = true;
    // Removed while still open and locked, so that no cleanup takes it for a leftover first.
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

IoResult<void> SafeReplace::write(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

IoResult<void> SafeReplace::write(std::span<const std::uint8_t> bytes) {
  return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

IoResult<void> SafeReplace::flush() {
  if (::fsync(fd_) != 0) return os_failure(errno);
  return {};
}

IoResult<void> SafeReplace::commit() {
  auto failed = [this](int err) {
    discard();
    return os_failure(err);
  };
  struct stat st {};
  // A replaced file keeps who may read it; a new one has the mode it was created with. (A link that
  // is to be replaced says nothing of the mode: lstat.)
  if (::lstat(target_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    if (!S_ISREG(st.st_mode)) {
      discard();
      return std::unexpected(kNotRegularFileText);
    }
    if (::fchmod(fd_, st.st_mode & 07777) != 0) return failed(errno);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return failed(errno);
  done_ = true;
  // The bytes were flushed before; the descriptor (and the lock) goes only now.
  ::close(std::exchange(fd_, -1));
  sync_folder(temp_.parent_path());
  return {};
}

IoResult<void> replace_file(const fs::path& target, std::span<const std::uint8_t> bytes, mode_t new_file_mode,
                            AtLink at_link) {
  auto file = SafeReplace::begin(target, new_file_mode, at_link);
  if (!file) return std::unexpected(file.error());
  if (auto st = file->write(bytes); !st) return st;
  if (auto st = file->flush(); !st) return st;
  return file->commit();
}

}  // namespace quorvan::base
