#include "pdf-core/document/document_info.h"

#include <algorithm>
#include <optional>
#include <string>

#include "pdf-core/document/open.h"
#include "pdf-core/document/open_layer.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/document/page_scan.h"
#include "pdf-core/syntax/raw_page_boxes.h"
#include "pdf-core/syntax/raw_page_size.h"
#include "pdf-core/syntax/rotation_scan.h"
#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::core {
namespace {

// The bytes PDFium itself reads: the open file (as it is now, into `storage`), or the source bytes; none when
// they cannot be read.
std::optional<std::string_view> document_bytes(OwnedDocument& doc, base::HugePageBuffer& storage) {
  if (const pdf::FileReader* reader = doc.document.reader()) {
    if (!read_open_file(reader->fd(), doc.byte_len, storage)) return std::nullopt;
    return storage.view();
  }
  return std::string_view(doc.source_bytes.bytes);
}

// The pages from their boxes read in the file's bytes: PDFium is asked the size of one page of each kind of
// boxes and turn, not of every page, and no page is loaded. None when PDFium counts other pages.
std::optional<std::vector<PageInfo>> pages_of_boxes(OwnedDocument& doc, const std::vector<raw::PageBoxes>& all,
                                                    const pdf::PdfiumLock& lock) {
  if (all.size() != static_cast<std::size_t>(doc.document.page_count(lock))) return std::nullopt;
  struct Kind {
    raw::PageBoxes boxes;
    pdf::FS_SIZEF size;
  };
  std::vector<Kind> kinds;  // a handful: pages of one file share their boxes
  std::vector<PageInfo> pages;
  pages.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const raw::PageBoxes& b = all[i];
    auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return k.boxes == b; });
    if (kind == kinds.end()) {
      pdf::FS_SIZEF size{};
      if (!pdf::api(lock).FPDF_GetPageSizeByIndexF(doc.document.get(), static_cast<int>(i), &size)) return std::nullopt;
      kind = kinds.insert(kinds.end(), Kind{b, size});
    }
    pages.push_back({static_cast<std::uint32_t>(i), std::max(kind->size.width, 0.0f), std::max(kind->size.height, 0.0f),
                     rotation_from_quarters(raw::quarters_of_rotate(b.rotate))});
  }
  return pages;
}

// The pages from their boxes alone, PDFium not asked: none when a box is one page_size_of leaves to PDFium, or
// there are no pages.
std::optional<std::vector<PageInfo>> pages_sized_from_boxes(const std::vector<raw::PageBoxes>& all) {
  if (all.empty()) return std::nullopt;
  struct Kind {
    const raw::PageBoxes* boxes;
    raw::PageSize size;
  };
  std::vector<Kind> kinds;  // a handful, as above
  std::vector<PageInfo> pages;
  pages.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const raw::PageBoxes& b = all[i];
    auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return *k.boxes == b; });
    if (kind == kinds.end()) {
      auto size = raw::page_size_of(b);
      if (!size) return std::nullopt;
      kind = kinds.insert(kinds.end(), Kind{&b, *size});
    }
    pages.push_back({static_cast<std::uint32_t>(i), kind->size.width_pt, kind->size.height_pt,
                     rotation_from_quarters(raw::quarters_of_rotate(b.rotate))});
  }
  return pages;
}

}  // namespace

Result<DocumentInfo> document_info_of(OwnedDocument& doc, std::optional<ScannedFile> scanned) {
  int n;
  DocumentInfo info;
  {
    pdf::PdfiumLock lock;
    n = doc.document.page_count(lock);
    if (pdf::api(lock).FPDF_GetSecurityHandlerRevision(doc.document.get()) != -1) info.encrypted = true;
  }
  info.label = doc.label;
  info.byte_len = doc.byte_len;
  // Past the bound per page (a few huge scanned pages) the bytes are not read: every page is asked of PDFium.
  const std::uint64_t divisor = n < 2 ? 1 : static_cast<std::uint64_t>(n);
  base::HugePageBuffer storage;
  std::optional<std::string_view> bytes;
  std::optional<std::vector<raw::PageBoxes>> boxes;
  if (scanned) {
    if (scanned->read) bytes = scanned->bytes.view();
    boxes = std::move(scanned->boxes);
  } else {
    bytes = doc.byte_len / divisor <= kMaxScanBytesPerPage ? document_bytes(doc, storage) : std::nullopt;
    if (bytes) boxes = raw::page_boxes(*bytes);
  }
  if (boxes) {
    pdf::PdfiumLock lock;
    if (auto pages = pages_of_boxes(doc, *boxes, lock)) {
      info.page_count = static_cast<std::uint32_t>(pages->size());
      info.pages = std::move(*pages);
      return info;
    }
  }
  const bool unturned = bytes && scan_for_rotation(*bytes);

  pdf::PdfiumLock lock;
  n = doc.document.page_count(lock);
  info.page_count = static_cast<std::uint32_t>(n);
  info.pages.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    pdf::FS_SIZEF size{};
    if (!pdf::api(lock).FPDF_GetPageSizeByIndexF(doc.document.get(), i, &size)) {
      return fail(pdf::core_error_from_pdfium(pdf::unknown_failure()));
    }
    std::uint16_t rotation = 0;
    if (!unturned) {
      pdf::Page page = pdf::load_page(doc.document.get(), i, lock);
      if (page) rotation = rotation_from_quarters(pdf::api(lock).FPDFPage_GetRotation(page.get()));
    }
    info.pages.push_back(
        {static_cast<std::uint32_t>(i), std::max(size.width, 0.0f), std::max(size.height, 0.0f), rotation});
  }
  return info;
}

Result<OpenedWithInfo> open_file_with_info(const std::filesystem::path& path,
                                           const std::optional<std::string>& password) {
  auto reader = open_checked_file(path);
  if (!reader) return fail(reader.error());
  const int fd = (*reader)->fd();
  const std::uint64_t len = (*reader)->size();
  // A file past the bound for one page may be a few huge scanned pages: it waits for its page count.
  std::optional<ScannedFile> scanned;
  std::future<ScannedFile> scan;
  if (len <= kMaxScanBytesPerPage && !password) {
    // A tree read strictly answers alone, and PDFium loads the file after the answer: the page asks for its
    // first page right away, which waits for the load, so the load costs the open nothing.
    scanned = scan_open_file(fd, len);
    if (auto pages = scanned->boxes ? pages_sized_from_boxes(*scanned->boxes) : std::nullopt) {
      DocumentInfo info{label_of_path(path), len, static_cast<std::uint32_t>(pages->size()), std::move(*pages), {}};
      auto doc = load_file_later(std::move(*reader), path);
      scanned->page_count = info.page_count;
      scanned->boxes.reset();
      doc->scan = std::make_unique<ScannedFile>(std::move(*scanned));
      return OpenedWithInfo{std::move(doc), std::move(info)};
    }
  } else if (len <= kMaxScanBytesPerPage) {
    scan = start_page_scan(fd, len);
  }
  auto doc = load_file_now(std::move(*reader), path, password);
  if (scan.valid()) scanned = scan.get();
  if (!doc) return fail(doc.error());
  auto info = document_info_of(**doc, std::move(scanned));
  if (!info) return fail(info.error());
  return OpenedWithInfo{std::move(*doc), std::move(*info)};
}

}  // namespace quorvan::core
