#pragma once
// zlib's deflate, at its best compression unless told, for the streams the save passes write themselves.

#include <optional>
#include <string>
#include <string_view>

namespace quorvan::core {

// `data` compressed as a /FlateDecode stream's bytes; none when zlib refuses.
std::optional<std::string> deflated(std::string_view data, int level = 9);

}  // namespace quorvan::core
