#pragma once
// Small file operations of the back-end services: safe replacing writes, folder creation and paths
// as answer text. Failures are `Io` with the system's error text.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/io/safe_replace.h"
#include "pdf-core/core_error.h"

namespace quorvan::host {

// A path as sent, for system calls. A NUL would end the name early there, naming another file than the
// one asked for, so it fails as Io (EINVAL).
core::Result<std::filesystem::path> system_path(const std::string& text);

// Writes every byte of `bytes` to the open file `fd`, again after an interrupted write.
core::Status write_all(int fd, std::span<const std::uint8_t> bytes);

// `dir` as a folder only this user can enter (base::private_folder), created when missing.
core::Status make_private_folder(const std::filesystem::path& dir);

// Creates the folder with every missing parent.
core::Status create_folders(const std::filesystem::path& dir);

// A file written under a temporary name beside its target (base/io/safe_replace.h); `commit` renames it
// over the target. Until then the target is untouched, and a file never committed is removed.
class StagedFile {
 public:
  // Writes and flushes `bytes` to a new, exclusively created file in the target's folder.
  static core::Result<StagedFile> write(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
  core::Status commit();

 private:
  explicit StagedFile(base::SafeReplace file) : file_(std::move(file)) {}
  base::SafeReplace file_;
};

// Replaces `target` whole through a staged file: readers see the old contents or the new ones, and
// a link planted at the target's name is replaced, never followed.
core::Status replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// The path as UTF-8 text, every byte sequence that is not valid UTF-8 becoming U+FFFD.
std::string path_text(const std::filesystem::path& path);

inline std::span<const std::uint8_t> byte_span(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace quorvan::host
