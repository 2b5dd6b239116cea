#pragma once
// zlib's deflate at its best compression, for the streams the save passes write themselves.

#include <optional>
#include <string>
#include <string_view>

namespace quorvan::core {

// `data` compressed as a /FlateDecode stream's bytes; none when zlib refuses.
std::optional<std::string> deflated(std::string_view data);

}  // namespace quorvan::core
