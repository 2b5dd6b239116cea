#pragma once
// A folder only this user can enter, inside a shared one such as the temporary folder: files with
// fixed names go there, where no other user can plant a link, a FIFO or a file of their own.

#include <filesystem>
#include <string_view>

#include "base/io/positional_file.h"

namespace quorvan::base {

// `parent`/`name`, created with mode 0700 when missing. An existing entry is taken only when it is a
// folder (not a link) owned by this user; its mode is then narrowed to 0700.
IoResult<std::filesystem::path> private_folder(const std::filesystem::path& parent, std::string_view name);

}  // namespace quorvan::base
