#pragma once
// The temporary file of a save: created beside the target, written by the plan engine, flushed and moved
// over the target, or removed. The writer only writes; this guard alone decides whether the target changes.

#include <filesystem>
#include <string>
#include <string_view>

#include "pdf-core/core_error.h"

namespace quorvan::plan {

// "." + the target's final component + ".quorvan-tmp" in the target's folder ("output.pdf" when the target
// has no final component; the current folder "." when it has no folder).
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

class OutputFile {
 public:
  // Opens the temporary file for writing (a leftover of an earlier run is emptied and reused; a planted
  // link is not followed). Io on failure.
  static core::Result<OutputFile> create(const std::filesystem::path& target);
  OutputFile(OutputFile&& o) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  // Unless committed: removes the temporary file, then closes it.
  ~OutputFile();

  int fd() const { return fd_; }
  const std::filesystem::path& temporary_path() const { return temp_; }
  // Writes all of `bytes` at the current position; Io with the system's error.
  core::Status write(std::string_view bytes);
  // fsync; Io on failure.
  core::Status flush();
  // Gives the file the target's permission bits (when the target exists), closes it and renames it over the
  // target. On failure the temporary file is removed and the error is Io.
  core::Status commit();
  // Removes and closes now (what the destructor does).
  void discard();

 private:
  OutputFile(std::filesystem::path target, std::filesystem::path temp, int fd)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace quorvan::plan
