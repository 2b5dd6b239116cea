#pragma once
// The temporary file of a save: created beside the target, written by the plan engine, flushed and moved
// over the target, or removed. The writer only writes; this guard alone decides whether the target changes.
// The file work is base/io/safe_replace.h; this adds the test hook's faults and the engine's errors.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/io/safe_replace.h"
#include "pdf-core/core_error.h"

namespace quorvan::plan {

// Where the temporary names of a save to `target` start (base::temporary_stem_for).
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

class OutputFile {
 public:
  // Opens a new temporary file for writing (see SafeReplace::begin). Io on failure.
  static core::Result<OutputFile> create(const std::filesystem::path& target);
  OutputFile(OutputFile&& o) noexcept = default;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  ~OutputFile() = default;

  int fd() const { return file_.fd(); }
  const std::filesystem::path& temporary_path() const { return file_.temporary_path(); }
  // Writes all of `bytes` at the current position; Io with the system's error.
  core::Status write(std::string_view bytes);
  // The same; the first write of the file keeps `bytes` as written() instead of copying its megabytes.
  core::Status write(std::string&& bytes);
  // Everything written so far, kept for the check of the written file before it replaces the target.
  const std::string& written() const { return written_; }
  // write() in two halves, so that others may read written() while the second runs on a thread of its own:
  // hold() keeps `bytes` after written() (as the test hook has them; the first write's without a copy),
  // write_held() writes them.
  core::Status hold(std::string&& bytes);
  core::Status write_held();
  // Empties the file and writes `bytes` in its place.
  core::Status rewrite(std::string_view bytes);
  // Empties the file.
  core::Status clear();
  // fsync; Io on failure.
  core::Status flush();
  // Gives the file the target's permission bits (when the target exists) and renames it over the
  // target. On failure the temporary file is removed and the error is Io.
  core::Status commit();
  // Removes the temporary file now (what the destructor does).
  void discard() { file_.discard(); }

 private:
  explicit OutputFile(base::SafeReplace file) : file_(std::move(file)) {}
  // Writes written() from `from` on, as the test hook has it.
  core::Status write_from(std::size_t from);
  // What the test hook does to written() from `from` on before it is written: a failed write or a lost byte.
  core::Status damage_from(std::size_t from);
  base::SafeReplace file_;
  std::string written_;
  std::size_t held_from_ = 0;  // where what hold() kept starts
};

}  // namespace quorvan::plan
