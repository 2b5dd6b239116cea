#pragma once
// The raw rotation scan: proves from a file's bytes that no page is turned, so the document summary
// needs to load no page. Touches no PDFium and takes no lock.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvan::core {

inline constexpr std::size_t kMaxInflatedObjectStream = 64u << 20;

// True when the bytes prove that no page has a rotation other than a multiple of 360.
bool scan_for_rotation(std::string_view d);
// True when every "/Rotate" entry has a direct integer value that is a multiple of 360.
bool scan_rotate_keys(std::string_view d);
// A zlib stream inflated, at most `cap` bytes; none on damage, truncation or more output than the cap.
std::optional<std::string> inflate_zlib_capped(std::string_view data,
                                               std::size_t cap = kMaxInflatedObjectStream);

}  // namespace quorvan::core
