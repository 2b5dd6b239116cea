#pragma once
// The paths named on the command line, and those a later launch handed over, kept until the page takes
// them (`take_pending_files`).

#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace quorvan::host {

struct PendingFiles {
  std::mutex mutex;
  std::vector<std::string> paths;  // command-line order, duplicates kept
};

// The paths among `paths` that do not begin with "-" and name an existing file (links followed, not a
// folder), exactly as they were given, in order. Paths that are not valid UTF-8 are passed over: the list
// holds text.
std::vector<std::string> openable_files(std::span<const std::string> paths);

// `openable_files` of the arguments after the program's own.
std::vector<std::string> pending_files_from_args(std::span<const std::string> args);

}  // namespace quorvan::host
