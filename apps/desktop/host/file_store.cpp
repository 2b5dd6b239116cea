/*
 * File helpers for the host's commands: path checks, folder creation, complete writes and
 * whole-file replacement. Replacement has two stages, StagedFile::write to prepare the new content
 * and commit to put it under the target's name; replace_file runs both. Errors from the base layer
 * are turned into CoreError on the way out.
 */
#include "apps/desktop/host/file_store.h"

#include <unistd.h>

#include <cerrno>

#include "base/io/os_error.h"
#include "base/io/private_folder.h"
#include "base/text/unicode.h"

namespace quorvan::host {

namespace fs = std::filesystem;
using core::CoreError;
using core::fail;

core::Result<fs::path> system_path(const std::string& text) {
  // System calls end a path at the first NUL, so "a.pdf", NUL, "x" would silently open "a.pdf".
  if (text.find('\0') != std::string::npos) return fail(CoreError::io_errno(EINVAL));
  return fs::path(text);
}

core::Status make_private_folder(const fs::path& dir) {
  // Split into parent and last component, so dir must not end in a slash: its filename would then
  // be empty.
  auto made = base::private_folder(dir.parent_path(), dir.filename().native());
  if (!made) return fail(CoreError::io(std::move(made.error())));
  return {};
}

core::Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may accept only part: if 60 of 100 bytes go through, the next round sends the other
    // 40.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // Interrupted by a signal before anything was written, so the same range is tried again.
      if (errno == EINTR) continue;
      return fail(CoreError::io_errno(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

core::Status create_folders(const fs::path& dir) {
  std::error_code ec;
  // A folder that already exists is not an error.
  fs::create_directories(dir, ec);
  if (ec) return fail(CoreError::io(base::os_error_text(ec.value())));
  return {};
}

core::Result<StagedFile> StagedFile::write(const fs::path& target, std::span<const std::uint8_t> bytes) {
  // The service folders are the program's own: a link found there is a trap, not the user's file.
  auto file = base::SafeReplace::begin(target, 0644, base::AtLink::Replace);
  if (!file) return fail(CoreError::io(std::move(file.error())));
  auto st = file->write(bytes);
  // Flushed only if the write succeeded, so st keeps the first error.
  if (st) st = file->flush();
  if (!st) return fail(CoreError::io(std::move(st.error())));  // dropping `file` removes it
  return StagedFile(std::move(*file));
}

core::Status StagedFile::commit() {
  if (auto st = file_.commit(); !st) return fail(CoreError::io(std::move(st.error())));
  return {};
}

core::Status replace_file(const fs::path& target, std::span<const std::uint8_t> bytes) {
  auto staged = StagedFile::write(target, bytes);
  // On failure here commit is never reached, and the target keeps its old content.
  if (!staged) return fail(staged.error());
  return staged->commit();
}

std::string path_text(const fs::path& path) { return base::to_display_text(path.native()); }

}  // namespace quorvan::host
