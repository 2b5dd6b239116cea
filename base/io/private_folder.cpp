/*
 * Tries mkdir first and lets EEXIST through, then inspects whatever stands at the name, so a new
 * folder and an old one pass the same checks.
 */
#include "base/io/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/io/os_error.h"

namespace quorvan::base {

IoResult<std::filesystem::path> private_folder(const std::filesystem::path& parent, std::string_view name) {
  const std::filesystem::path dir = parent / name;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(os_error_text(errno));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(os_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(ENOTDIR));
  if (st.st_uid != ::geteuid()) return std::unexpected(os_error_text(EACCES));
  // 077 covers the group and other bits: 0755 is narrowed to 0700, while 0500 stays as it is.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return std::unexpected(os_error_text(errno));
  return dir;
}

}  // namespace quorvan::base
