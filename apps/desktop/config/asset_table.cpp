/*
 * Finds embedded files by path, unpacks them with Brotli and names their content type. A found
 * Asset can go to decompress and its key to mime_type_for; neither changes the table.
 */
#include "apps/desktop/config/asset_table.h"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace quorvan::config {

// The pointer refers into entries_, so it is valid only while this table lives and is not assigned
// to.
const Asset* AssetTable::find(std::string_view key) const {
  for (const Asset& a : entries_)
    if (a.key == key) return &a;
  return nullptr;
}

std::expected<std::string, std::string> decompress(const Asset& asset) {
  std::size_t decoded = 0;
  // One spare byte shows a stream longer than announced.
  std::string probe(asset.plain_size + 1, '\0');
  // Capacity going in, bytes written coming out. With plain_size 10 the buffer holds 11: a stream
  // of 11 bytes decodes but fails the size comparison, and a longer one does not fit.
  decoded = probe.size();
  auto r = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded,
                                   reinterpret_cast<std::uint8_t*>(probe.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.plain_size)
    return std::unexpected("embedded file " + std::string(asset.key) + " does not decompress");
  probe.resize(decoded);
  return probe;
}

std::string_view mime_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // Suffixes are compared with case, so ".PNG" gets the fallback type.
  for (const auto& [ext, type] : types)
    if (key.ends_with(ext)) return type;
  return "application/octet-stream";
}

}  // namespace quorvan::config
