/*
 * Opens the file, reads it to its noted size and copies the bytes into a string, passing on either
 * step's error text.
 */
#include "base/io/whole_file.h"

#include <utility>

namespace quorvan::base {

IoResult<std::string> read_whole_file(const std::filesystem::path& path) {
  auto file = PositionalFile::open(path);
  if (!file) return std::unexpected(std::move(file.error()));
  auto bytes = file->read_all();
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace quorvan::base
