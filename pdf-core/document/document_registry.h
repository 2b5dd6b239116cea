#pragma once
// Open documents and the document registry.
//
// Lock order: registry lock (the caller's), PDFIUM_LOCK, then one of a document's two locks.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf-core/core_error.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdf/pdfium_lock.h"

namespace quorvan::core {

// The bytes a document was made from, and its name.
struct DocumentBytes {
  std::string bytes;
  std::string name;
};

// A freshly loaded document, before it becomes an OwnedDocument.
struct LoadedPdf {
  pdf::PdfDocument document;
  std::string label;
  std::uint64_t byte_len = 0;
};

struct CachedPage {
  int index = 0;
  pdf::Page page;
};

// One open document. Owned by the registry; never moved (the page cache and the reader are pinned).
class OwnedDocument {
 public:
  OwnedDocument(LoadedPdf loaded, std::optional<std::filesystem::path> path,
                std::optional<std::string> password, DocumentBytes source_bytes);
  OwnedDocument(const OwnedDocument&) = delete;
  OwnedDocument& operator=(const OwnedDocument&) = delete;
  // The drop: under PDFIUM_LOCK, cached pages, form environment, document, fonts, then the file.
  ~OwnedDocument();

  pdf::PdfDocument document;
  std::string label;
  std::uint64_t byte_len = 0;
  std::optional<std::filesystem::path> path;
  std::optional<std::string> password;
  DocumentBytes source_bytes;

  std::mutex page_cache_mutex;
  std::vector<CachedPage> page_cache;  // most recently rendered first, at most 4

  std::mutex edited_pages_mutex;
  std::set<int> edited_pages;

  bool live_edited = false;
};

// The bytes `doc` was opened from: read again from its file, or the copy it was opened from. Takes no
// PDFium lock. Errors: Io when the file cannot be read again.
Result<std::string> opened_bytes_of(const OwnedDocument& doc);

// Closes every cached page and empties the cache. Caller holds PDFIUM_LOCK.
void drop_page_cache(OwnedDocument& doc, const pdf::PdfiumLock&);
void mark_page_edited(OwnedDocument& doc, int index);
bool page_was_edited(OwnedDocument& doc, int index);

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

class DocumentRegistry {
 public:
  ~DocumentRegistry();
  // The document under `id`, or Malformed "документ {} уже закрыт".
  Result<OwnedDocument*> get(std::uint32_t id);
  // Stores the document under a new id: last id + 1, skipping 0 and ids still in use after a wrap.
  std::uint32_t insert(std::unique_ptr<OwnedDocument> doc);
  // True when a document was stored under `id` (dropped before the call returns).
  bool remove(std::uint32_t id);

  std::uint32_t last_id() const { return last_id_; }
  void set_last_id_for_test(std::uint32_t v) { last_id_ = v; }
  std::size_t size() const { return documents_.size(); }
  const std::unordered_map<std::uint32_t, std::unique_ptr<OwnedDocument>>& documents() const {
    return documents_;
  }

 private:
  std::unordered_map<std::uint32_t, std::unique_ptr<OwnedDocument>> documents_;
  std::uint32_t last_id_ = 0;
};

Result<OwnedDocument*> registry_get(DocumentRegistry& r, std::uint32_t id);

}  // namespace quorvan::core
