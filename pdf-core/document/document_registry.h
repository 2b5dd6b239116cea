#pragma once
// Open documents and the document registry.
//
// Lock order: registry lock (the caller's), PDFIUM_LOCK, then one of a document's two locks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "pdf-core/core_error.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

// The bytes a document was made from, and its name.
struct DocumentBytes {
  std::string bytes;
  std::string name;
};

// One open document. Outside the engine it is opaque: its members hold the PDF layer's handles, and
// owned_document.h, which defines it, is the engine's own. Owned by the registry; never moved.
class OwnedDocument;

}  // namespace quorvan::core

// A document is dropped where its definition is known, so a caller that sees only the name above can
// still hold one in a std::unique_ptr.
template <>
struct std::default_delete<quorvan::core::OwnedDocument> {
  constexpr default_delete() noexcept = default;
  void operator()(quorvan::core::OwnedDocument* doc) const noexcept;
};

namespace quorvan::core {

// The bytes `doc` was opened from: read again from its file, or the copy it was opened from. Takes no
// PDFium lock. Errors: Io when the file cannot be read again.
Result<std::string> opened_bytes_of(const OwnedDocument& doc);

// Closes every cached page and empties the cache. Caller holds PDFIUM_LOCK.
void drop_page_cache(OwnedDocument& doc, const pdf::PdfiumLock&);
void mark_page_edited(OwnedDocument& doc, int index);
bool page_was_edited(OwnedDocument& doc, int index);
// Marks the document live-edited and empties its page cache. Caller holds PDFIUM_LOCK.
void mark_live_edited(OwnedDocument& doc, const pdf::PdfiumLock& lock);

// What callers outside the engine read of a document: its length in bytes, whether it was edited in
// memory, and (for tests) the pages in its cache, the pages edited and the fonts loaded into it.
std::uint64_t byte_len_of(const OwnedDocument& doc);
bool is_live_edited(const OwnedDocument& doc);
std::size_t cached_page_count(OwnedDocument& doc);
std::size_t edited_page_count(OwnedDocument& doc);
std::size_t loaded_font_count(const OwnedDocument& doc);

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
  const std::unordered_map<std::uint32_t, std::unique_ptr<OwnedDocument>>& documents() const { return documents_; }

 private:
  std::unordered_map<std::uint32_t, std::unique_ptr<OwnedDocument>> documents_;
  std::uint32_t last_id_ = 0;
};

Result<OwnedDocument*> registry_get(DocumentRegistry& r, std::uint32_t id);

}  // namespace quorvan::core
