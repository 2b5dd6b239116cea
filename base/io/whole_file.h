#pragma once
// A whole file read at once: the one reader for small files the program keeps (settings, saved
// signatures, a chosen font). Reads by position, so a FIFO, device or folder is refused without blocking.

#include <filesystem>
#include <string>

#include "base/io/positional_file.h"

namespace quorvan::base {

// The bytes of the regular file at `path`, as long as it was when opened (kFileEndsEarlyText when it is
// shorter by the time it is read).
IoResult<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace quorvan::base
