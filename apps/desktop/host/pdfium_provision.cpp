/*
 * Keeps one copy of the PDFium library in the runtime folder and clears files out of folders the
 * program owns. A missing copy is written under a partial name, flushed and renamed into place,
 * and only then are other copies removed. Both clean-ups share one helper that deletes through an
 * open folder handle, so the folder whose owner was checked is the one that is emptied.
 */
#include "apps/desktop/host/pdfium_provision.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "apps/desktop/host/file_store.h"
#include "base/text/text_format.h"

namespace quorvan::host {

namespace fs = std::filesystem;

std::string pdfium_copy_name(std::string_view version_tag, std::size_t length) {
  return base::fill("pdfium-{}-{}.so", version_tag, length);
}

// "runtime/a.so" is accepted; "./runtime/a.so" is not, as its first component is ".", nor is
// "runtime2/a.so". An empty value is refused before `begin` is read.
bool pdfium_copy_wanted(const std::optional<std::string>& lib_var) {
  if (!lib_var) return true;
  fs::path p(*lib_var);
  if (p.empty() || p.is_absolute()) return false;
  return *p.begin() == fs::path("runtime");
}

namespace {

// Opens a folder of ours for listing: not through a link, and owned by this user.
int open_own_dir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  // Checked on the open descriptor, not the path, so a folder swapped in later under the same name
  // can't take its place.
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Unlinks the entries of an own folder that `pick` selects; folders are never removed.
std::size_t unlink_entries(const fs::path& dir, const std::function<bool(std::string_view)>& pick) {
  int fd = open_own_dir(dir);
  if (fd < 0) return 0;
  // On success the stream owns `fd` and closes it with closedir; only on failure must it be closed
  // by hand.
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return 0;
  }
  std::size_t removed = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == ".." || !pick(name)) continue;
    // Without AT_REMOVEDIR a folder is refused, so only files and links go.
    if (::unlinkat(::dirfd(d), e->d_name, 0) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

bool write_whole(const fs::path& path, std::span<const std::uint8_t> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  if (!write_all(fd, bytes)) {
    ::close(fd);
    return false;
  }
  // Flushed before the caller renames it, so after a crash the final name doesn't stand for
  // contents that never reached the disk.
  bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

bool regular_file_of_length(const fs::path& path, std::size_t length) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == length;
}

}  // namespace

std::optional<fs::path> provide_pdfium_copy(const fs::path& runtime_dir, std::string_view file_name,
                                            std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  fs::create_directories(runtime_dir, ec);
  if (ec) return std::nullopt;
  fs::path target = runtime_dir / std::string(file_name);
  if (!regular_file_of_length(target, bytes.size())) {
    // In the same folder as the target, because a rename can't cross file systems.
    fs::path partial = runtime_dir / base::fill("{}.partial", file_name);
    if (!write_whole(partial, bytes)) return std::nullopt;
    ::rename(partial.c_str(), target.c_str());
  }
  unlink_entries(runtime_dir, [&](std::string_view name) { return name.starts_with("pdfium-") && name != file_name; });
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return std::nullopt;
  return target;
}

std::size_t remove_files_in(const fs::path& dir) {
  return unlink_entries(dir, [](std::string_view) { return true; });
}

}  // namespace quorvan::host
