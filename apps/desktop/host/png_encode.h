#pragma once
// Rendered RGBA rows as a PNG, for the roads where the page receives a render's bytes over HTTP: a region of
// a page is mostly white, and its raw rows cost Chromium more to receive than the back end takes to compress
// them. Written for speed (fastest zlib level, run-length matching); an opaque bitmap goes without its alpha.

#include <cstdint>
#include <expected>
#include <string>

namespace quorvan::host {

// A failure is libpng's message.
std::expected<std::string, std::string> png_of_rgba(const unsigned char* rgba, std::uint32_t width,
                                                    std::uint32_t height);

}  // namespace quorvan::host
