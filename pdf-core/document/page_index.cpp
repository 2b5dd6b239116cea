/*
 * Keeps, for each document handle, a list of loaded page handles with their current indices.
 * load_indexed_page adds an entry and IndexedPage::reset removes it, while the two record_
 * functions shift indices after PDFium has changed the pages. The functions lock the shared,
 * non-recursive mutex themselves, so none may call another while holding it.
 */
#include "pdf-core/document/page_index.h"
#include "pdf-core/document/owned_document.h"

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvan::core {
namespace {

struct Entry {
  pdf::FPDF_PAGE page;
  int index;
};

struct Record {
  std::mutex mutex;
  std::unordered_map<pdf::FPDF_DOCUMENT, std::vector<Entry>> documents;
};

Record& record() {
  static Record r;
  return r;
}

void forget(pdf::FPDF_DOCUMENT doc, pdf::FPDF_PAGE page) {
  auto& r = record();
  std::lock_guard g(r.mutex);
  auto it = r.documents.find(doc);
  if (it == r.documents.end()) return;
  std::erase_if(it->second, [&](const Entry& e) { return e.page == page; });
  // Emptied lists are dropped, so closed documents do not pile up in the map.
  if (it->second.empty()) r.documents.erase(it);
}

}  // namespace

// Entries are keyed by PDFium handles and not by this object's address, so a move leaves the
// record untouched.
IndexedPage::IndexedPage(IndexedPage&& o) noexcept : doc_(std::exchange(o.doc_, nullptr)), page_(std::move(o.page_)) {}

IndexedPage& IndexedPage::operator=(IndexedPage&& o) noexcept {
  if (this != &o) {
    // Forgets and closes the page held so far; without the self check this would close the very
    // page being assigned.
    reset();
    doc_ = std::exchange(o.doc_, nullptr);
    page_ = std::move(o.page_);
  }
  return *this;
}

void IndexedPage::reset() {
  // Comes before the close, because PDFium may give the freed address to another page, whose entry
  // would then be the one erased.
  if (page_) forget(doc_, page_.get());
  page_ = pdf::Page();
  doc_ = nullptr;
}

IndexedPage load_indexed_page(pdf::FPDF_DOCUMENT doc, int index, const pdf::PdfiumLock& lock) {
  IndexedPage out;
  pdf::Page page = pdf::load_page(doc, index, lock);
  if (!page) return out;
  {
    auto& r = record();
    std::lock_guard g(r.mutex);
    r.documents[doc].push_back({page.get(), index});
  }
  out.doc_ = doc;
  out.page_ = std::move(page);
  return out;
}

std::optional<int> recorded_page_index(const IndexedPage& page) {
  if (!page) return std::nullopt;
  auto& r = record();
  std::lock_guard g(r.mutex);
  auto it = r.documents.find(page.document());
  if (it == r.documents.end()) return std::nullopt;
  for (const Entry& e : it->second) {
    if (e.page == page.get()) return e.index;
  }
  return std::nullopt;
}

void record_pages_inserted(pdf::FPDF_DOCUMENT doc, int at, int count) {
  auto& r = record();
  std::lock_guard g(r.mutex);
  auto it = r.documents.find(doc);
  if (it == r.documents.end()) return;
  for (Entry& e : it->second) {
    // With pages at 0, 2 and 5, inserting 3 at 2 gives 0, 5 and 8.
    if (e.index >= at) e.index += count;
  }
}

void record_page_deleted(const IndexedPage& page) {
  if (!page) return;
  auto& r = record();
  std::lock_guard g(r.mutex);
  auto it = r.documents.find(page.document());
  if (it == r.documents.end()) return;
  // The index is copied out first, because the erase below removes the entry that holds it.
  std::optional<int> gone;
  for (const Entry& e : it->second) {
    if (e.page == page.get()) gone = e.index;
  }
  if (!gone) return;
  // Every handle of the deleted page goes with it, not only this one.
  std::erase_if(it->second, [&](const Entry& e) { return e.index == *gone; });
  // With handles at 1, 3, 3 and 4, deleting page 3 leaves 1 and 3. The caller's IndexedPage stays
  // loaded, and its later reset finds no entry to forget.
  for (Entry& e : it->second) {
    if (e.index > *gone) --e.index;
  }
  if (it->second.empty()) r.documents.erase(it);
}

std::size_t recorded_page_count(pdf::FPDF_DOCUMENT doc) {
  auto& r = record();
  std::lock_guard g(r.mutex);
  auto it = r.documents.find(doc);
  // Counts handles, so a page loaded twice under two handles counts twice.
  return it == r.documents.end() ? 0 : it->second.size();
}

}  // namespace quorvan::core
