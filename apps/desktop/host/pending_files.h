#pragma once
// The paths named on the command line, kept until the page takes them (`take_pending_files`).

#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace quorvan::host {

struct PendingFiles {
  std::mutex mutex;
  std::vector<std::string> paths;  // command-line order, duplicates kept
};

// Every argument after the program's own that does not begin with "-" and names an existing
// file (links followed, not a folder), exactly as it was passed. Arguments that are not valid
// UTF-8 are passed over: the list holds text.
std::vector<std::string> pending_files_from_args(std::span<const std::string> args);

}  // namespace quorvan::host
