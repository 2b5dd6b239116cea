/*
 * Narrows a list of arguments to the paths that name something other than a folder, checking each
 * one on disk at the time of the call.
 */
#include "apps/desktop/host/pending_files.h"

#include <sys/stat.h>

#include "base/text/unicode.h"

namespace quorvan::host {

std::vector<std::string> openable_files(std::span<const std::string> paths) {
  std::vector<std::string> out;
  for (const std::string& a : paths) {
    if (a.empty() || a.front() == '-' || !base::is_valid_utf8(a)) continue;
    struct stat st {};
    if (::stat(a.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    out.push_back(a);
  }
  return out;
}

std::vector<std::string> pending_files_from_args(std::span<const std::string> args) {
  // Taking subspan(1) of an empty span is undefined, hence the check.
  return args.empty() ? std::vector<std::string>() : openable_files(args.subspan(1));
}

}  // namespace quorvan::host
