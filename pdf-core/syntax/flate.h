#pragma once
// Deflate in zlib's format, at level 9 unless told (0 stores, 12 packs best, below 0 the default, 6), for
// the streams the save passes write themselves.

#include <optional>
#include <string>
#include <string_view>

namespace quorvan::core {

// `data` compressed as a /FlateDecode stream's bytes; none when the packer cannot be made.
std::optional<std::string> deflated(std::string_view data, int level = 9);

}  // namespace quorvan::core
