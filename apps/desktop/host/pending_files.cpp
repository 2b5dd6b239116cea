#include "apps/desktop/host/pending_files.h"

#include <sys/stat.h>

#include "base/text/unicode.h"

namespace quorvan::host {

std::vector<std::string> pending_files_from_args(std::span<const std::string> args) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || a.front() == '-' || !base::is_valid_utf8(a)) continue;
    struct stat st {};
    if (::stat(a.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    out.push_back(a);
  }
  return out;
}

}  // namespace quorvan::host
