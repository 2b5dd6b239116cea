#pragma once
// The one way a file is replaced: the new bytes go into a temporary file beside the target, created
// exclusively under a unique name, flushed, given the target's mode and renamed over it. Readers see the
// old file or the whole new one; two saves to one path each write their own temporary file.
//
// The target: a symbolic link is followed to the file it names, which is replaced in its own folder (or
// replaced itself, AtLink::Replace); a path that exists and is not a regular file (folder, device, FIFO)
// is refused.
// Temporary names are "." + target name + ".quorvan-tmp-" + 16 hex digits. One left by a killed save
// (no process holds its lock any more) is removed at the next save to that folder; nothing else is.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/io/positional_file.h"

namespace quorvan::base {

// The temporary names of `target` start with this path (the final component's ".", the folder kept as
// given): "/out/.a.pdf.quorvan-tmp"; "output.pdf" stands in for a target with no final component.
std::filesystem::path temporary_stem_for(const std::filesystem::path& target);
// Whether a file name is one of the temporary names above.
bool is_temporary_name(std::string_view file_name);

// What a symbolic link at the target's name means: the user's file that it names (a save the user aimed
// there), or a stranger's trap in a folder the program names itself (the link is replaced, never followed).
enum class AtLink { Follow, Replace };

class SafeReplace {
 public:
  // Opens a new temporary file for `target`. A new target gets `new_file_mode` (less the umask); an
  // existing one keeps its own mode.
  static IoResult<SafeReplace> begin(const std::filesystem::path& target, mode_t new_file_mode = 0666,
                                     AtLink at_link = AtLink::Follow);
  SafeReplace(SafeReplace&& o) noexcept;
  SafeReplace& operator=(SafeReplace&& o) noexcept;
  SafeReplace(const SafeReplace&) = delete;
  // Unless committed: removes the temporary file.
  ~SafeReplace();

  int fd() const { return fd_; }
  // The file that the rename replaces (the link's destination for a link).
  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporary_path() const { return temp_; }
  // Writes all of `bytes` at the current position.
  IoResult<void> write(std::string_view bytes);
  IoResult<void> write(std::span<const std::uint8_t> bytes);
  // fsync.
  IoResult<void> flush();
  // Gives the file the target's mode, closes it, renames it over the target and flushes the folder.
  // On failure the temporary file is removed.
  IoResult<void> commit();
  // Removes the temporary file now (what the destructor does).
  void discard();

 private:
  SafeReplace(std::filesystem::path target, std::filesystem::path temp, int fd)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool done_ = false;
};

// begin, write, flush, commit.
IoResult<void> replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                            mode_t new_file_mode = 0666, AtLink at_link = AtLink::Follow);

// Removes the temporaries of killed saves in `folder`; answers how many.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder);

}  // namespace quorvan::base
