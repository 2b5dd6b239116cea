/*
 * Keeps open documents under numeric ids and works the state that goes with each: cached pages,
 * the set of edited pages and the live-edited flag. The registry owns what it hands out, so a
 * pointer from get is dead once remove has run for that id. The page cache and the edited set have
 * a mutex each, and code that touches PDFium handles needs PDFIUM_LOCK as well, taken before
 * either. A page is reached through with_page, which prefers the cache and otherwise loads one for
 * the call.
 */
#include "pdf-core/document/document_registry.h"

#include <string.h>

#include "base/text/text_format.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_scan.h"
#include "pdf-core/fonts/font_file.h"

namespace quorvan::core {

OwnedDocument::OwnedDocument(LoadedPdf loaded, std::optional<std::filesystem::path> p, std::optional<std::string> pw,
                             DocumentBytes src)
    : document(std::move(loaded.document)),
      label(std::move(loaded.label)),
      byte_len(loaded.byte_len),
      path(std::move(p)),
      password(std::move(pw)),
      source_bytes(std::move(src)) {}

// A document with a file reader is read through the descriptor it already holds, not by its path;
// one made from memory gives a copy of source_bytes.
Result<std::string> opened_bytes_of(const OwnedDocument& doc) {
  if (const pdf::FileReader* reader = doc.document.reader()) {
    // Read into the string itself: a zeroed buffer copied over would touch the file's megabytes three times.
    std::string bytes;
    if (auto read = read_open_file(reader->fd(), reader->size(), bytes); !read)
      return fail(CoreError::io(read.error()));
    return bytes;
  }
  return doc.source_bytes.bytes;
}

OwnedDocument::~OwnedDocument() {
  // Done before PDFIUM_LOCK is taken, so this thread does not hold the lock while the load is
  // given up.
  load.give_up();
  {
    pdf::PdfiumLock lock;
    // PDFium wants a document's pages closed before the document, so the cache goes ahead of
    // document.close().
    drop_page_cache(*this, lock);
    live_contents.clear();
    document.close();
    label.clear();
  }
  // The password does not outlive its document in memory.
  if (password) explicit_bzero(password->data(), password->size());
}

void drop_page_cache(OwnedDocument& doc, const pdf::PdfiumLock&) {
  std::lock_guard g(doc.page_cache_mutex);
  for (auto& cached : doc.page_cache) cached.page = pdf::Page();
  doc.page_cache.clear();
}

void mark_page_edited(OwnedDocument& doc, int index) {
  std::lock_guard g(doc.edited_pages_mutex);
  doc.edited_pages.insert(index);
}

bool page_was_edited(OwnedDocument& doc, int index) {
  std::lock_guard g(doc.edited_pages_mutex);
  return doc.edited_pages.contains(index);
}

void mark_live_edited(OwnedDocument& doc, const pdf::PdfiumLock& lock) {
  doc.live_edited = true;
  drop_page_cache(doc, lock);
}

std::uint64_t byte_len_of(const OwnedDocument& doc) { return doc.byte_len; }

bool is_live_edited(const OwnedDocument& doc) { return doc.live_edited; }

std::size_t cached_page_count(OwnedDocument& doc) {
  std::lock_guard g(doc.page_cache_mutex);
  return doc.page_cache.size();
}

std::size_t edited_page_count(OwnedDocument& doc) {
  std::lock_guard g(doc.edited_pages_mutex);
  return doc.edited_pages.size();
}

std::size_t loaded_font_count(const OwnedDocument& doc) { return doc.document.fonts().size(); }

Status with_page(OwnedDocument& doc, const pdf::PdfiumLock& lock, std::uint32_t index,
                 const std::function<Status(pdf::Page&)>& work) {
  {
    std::unique_lock g(doc.page_cache_mutex);
    for (auto& cached : doc.page_cache) {
      // Both sides are widened: compared as 32-bit values, a signed -1 would equal 4294967295.
      if (static_cast<std::int64_t>(cached.index) == static_cast<std::int64_t>(index)) {
        // page_cache_mutex stays held while the work runs, so no other thread can drop the page
        // under it.
        return work(cached.page);
      }
    }
  }
  // A page missing from the cache is loaded for this call alone: it is not added and closes on
  // return.
  pdf::Page page = pdf::load_page_at(doc.document.get(), index, lock);
  if (!page) {
    return fail(CoreError::no_such_page(index, static_cast<std::uint32_t>(doc.document.page_count(lock))));
  }
  return work(page);
}

DocumentRegistry::~DocumentRegistry() = default;

Result<OwnedDocument*> DocumentRegistry::get(std::uint32_t id) {
  auto it = documents_.find(id);
  if (it == documents_.end()) return fail(CoreError::malformed(base::fill("документ {} уже закрыт", id)));
  // A document whose open answered before PDFium loaded it is reached only once the load has ended.
  if (auto loaded = it->second->load.wait(); !loaded) return fail(loaded.error());
  return it->second.get();
}

std::uint32_t DocumentRegistry::insert(std::unique_ptr<OwnedDocument> doc) {
  // After the counter wraps an id may still be taken: skip it rather than drop an open document.
  std::uint32_t id = last_id_;
  do {
    // From 4294967295 the increment wraps to 0, which is passed over, and 1 is tried next.
    ++id;
  } while (id == 0 || documents_.contains(id));
  last_id_ = id;
  documents_.emplace(id, std::move(doc));
  return id;
}

bool DocumentRegistry::remove(std::uint32_t id) {
  auto it = documents_.find(id);
  if (it == documents_.end()) return false;
  // Moved out of the map first, so the id no longer resolves when the document's destructor runs.
  auto doc = std::move(it->second);
  documents_.erase(it);
  doc.reset();
  return true;
}

Result<OwnedDocument*> registry_get(DocumentRegistry& r, std::uint32_t id) { return r.get(id); }

}  // namespace quorvan::core

void std::default_delete<quorvan::core::OwnedDocument>::operator()(quorvan::core::OwnedDocument* doc) const noexcept {
  delete doc;
}
