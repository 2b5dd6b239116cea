#pragma once
// The summary of a document's pages that the page lays out its view with.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json_write.h"
#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"
#include "pdf-core/document/page_scan.h"

namespace quorvan::core {

struct PageInfo {
  std::uint32_t index = 0;
  float width_pt = 0;  // as shown: sides exchanged for pages turned by 90 or 270
  float height_pt = 0;
  std::uint16_t rotation_deg = 0;
};

struct DocumentInfo {
  std::string label;
  std::uint64_t byte_len = 0;
  std::uint32_t page_count = 0;
  std::vector<PageInfo> pages;
  // True for a file under a security handler, though it opened without a password (an owner password
  // alone): a merge with other files does not keep its protection. Left out of the answer otherwise.
  std::optional<bool> encrypted;
};

inline constexpr std::uint64_t kMaxScanBytesPerPage = 8u << 20;

// Takes PDFIUM_LOCK itself, only while it calls PDFium. `scanned`: the file's bytes and page boxes read
// while PDFium loaded it (page_scan.h), in place of reading them here.
Result<DocumentInfo> document_info_of(OwnedDocument& doc, std::optional<ScannedFile> scanned = std::nullopt);

// A file opened with its summary, the file's bytes read beside PDFium's load of it. Takes PDFIUM_LOCK itself.
struct OpenedWithInfo {
  std::unique_ptr<OwnedDocument> document;
  DocumentInfo info;
};
Result<OpenedWithInfo> open_file_with_info(const std::filesystem::path& path,
                                           const std::optional<std::string>& password);

}  // namespace quorvan::core

template <>
struct quorvan::json::Fields<quorvan::core::PageInfo> {
  using T = quorvan::core::PageInfo;
  static constexpr auto list =
      std::make_tuple(field("index", &T::index), field("widthPt", &T::width_pt), field("heightPt", &T::height_pt),
                      field("rotationDeg", &T::rotation_deg));
};

template <>
struct quorvan::json::Fields<quorvan::core::DocumentInfo> {
  using T = quorvan::core::DocumentInfo;
  static constexpr auto list =
      std::make_tuple(field("label", &T::label), field("byteLen", &T::byte_len), field("pageCount", &T::page_count),
                      field("pages", &T::pages), field("encrypted", &T::encrypted, quorvan::json::Empty::Omit));
};
