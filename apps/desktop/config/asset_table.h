#pragma once
// The embedded front-end files: each key is a path on the app's origin, each value Brotli bytes.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::config {

struct Asset {
  std::string_view key;                      // "/index.html"
  std::span<const std::uint8_t> compressed;  // Brotli (RFC 7932)
  std::size_t plain_size = 0;
};

class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::vector<Asset> entries) : entries_(std::move(entries)) {}

  // Exact key match; none for any other path.
  const Asset* find(std::string_view key) const;
  std::span<const Asset> entries() const { return entries_; }

 private:
  std::vector<Asset> entries_;
};

// Decompresses one file; fails when the bytes are not Brotli or do not give exactly `plain_size`.
std::expected<std::string, std::string> decompress(const Asset& asset);

// The Content-Type the page's files are served with, by extension.
std::string_view mime_type_for(std::string_view key);

// The table built into this executable (generated at build time).
AssetTable embedded_assets();

}  // namespace quorvan::config
