#pragma once
// An open document as the engine holds it: the PDF layer's document, its page cache and edit marks, and
// the page access rule. The engine's own; callers see only the name (document_registry.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"
#include "pdf-core/document/pending_load.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

// A freshly loaded document, before it becomes an OwnedDocument.
struct LoadedPdf {
  pdf::PdfDocument document;
  std::string label;
  std::uint64_t byte_len = 0;
};

struct LiveContent;  // editing/live_content.h
struct ScannedFile;  // document/page_scan.h

struct CachedPage {
  int index = 0;
  pdf::Page page;
};

// One open document. Owned by the registry; never moved (the page cache and the reader are pinned).
class OwnedDocument {
 public:
  OwnedDocument(LoadedPdf loaded, std::optional<std::filesystem::path> path, std::optional<std::string> password,
                DocumentBytes source_bytes);
  OwnedDocument(const OwnedDocument&) = delete;
  OwnedDocument& operator=(const OwnedDocument&) = delete;
  // The drop: a load still running given up, then under PDFIUM_LOCK, cached pages, form environment, document,
  // fonts, then the file.
  ~OwnedDocument();

  // PDFium's load when it runs after the open's answer; `document` is empty until it has ended. Declared first:
  // the reader's reads look at its flag until the document is closed.
  PendingLoad load;
  pdf::PdfDocument document;
  std::string label;
  std::uint64_t byte_len = 0;
  std::optional<std::filesystem::path> path;
  std::optional<std::string> password;
  DocumentBytes source_bytes;
  // The open's read of the file and of its objects when the open answered from them (page_scan.h): the saves
  // of the file's own bytes take them while the file is unchanged (source_reads.h). Read and added to by a
  // save alone, under PDFIUM_LOCK, after the load.
  std::unique_ptr<ScannedFile> scan;

  std::mutex page_cache_mutex;
  std::vector<CachedPage> page_cache;  // most recently rendered first, at most 4

  std::mutex edited_pages_mutex;
  std::set<int> edited_pages;

  bool live_edited = false;
  // By page: its live edits as changes of its content as read.
  std::map<std::uint32_t, std::shared_ptr<LiveContent>> live_contents;
};

// The page access rule of reading operations: a cached page is used in place, any other page is loaded
// for the call and closed after it. Caller holds PDFIUM_LOCK. A page that cannot be loaded fails with
// NoSuchPage {index, page count}.
Status with_page(OwnedDocument& doc, const pdf::PdfiumLock& lock, std::uint32_t index,
                 const std::function<Status(pdf::Page&)>& work);

template <class T, class Work>
Result<T> read_page(OwnedDocument& doc, const pdf::PdfiumLock& lock, std::uint32_t index, Work work) {
  std::optional<Result<T>> out;
  auto st = with_page(doc, lock, index, [&](pdf::Page& page) -> Status {
    out.emplace(work(page));
    return {};
  });
  if (!st) return fail(st.error());
  return std::move(*out);
}

}  // namespace quorvan::core
