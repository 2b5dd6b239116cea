#include "pdf-core/reading/outline.h"

#include <unordered_set>

#include "pdf-core/document/owned_document.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/pdf/read_text.h"
#include "pdf-core/reading/reading_text.h"

namespace quorvan::core {
namespace {

class OutlineWalk {
 public:
  explicit OutlineWalk(pdf::FPDF_DOCUMENT doc) : doc_(doc) {}

  std::vector<OutlineEntry> run(const pdf::PdfiumLock& lock) {
    if (pdf::api(lock).FPDFBookmark_GetFirstChild(doc_, nullptr)) meet_pages(lock);
    walk_chain(nullptr, 0, lock);
    return std::move(entries_);
  }

 private:
  bool full() const { return entries_.size() >= kOutlineMaxEntries; }

  // A destination's page is looked up in PDFium's list of the pages it has met, else by walking the page
  // tree from its root: the open reads no page through PDFium, so every entry walked the whole tree (most of
  // the outline's time in a long manual). One pass over the pages in order fills the list.
  void meet_pages(const pdf::PdfiumLock& lock) {
    const int count = pdf::api(lock).FPDF_GetPageCount(doc_);
    pdf::FS_SIZEF size{};
    for (int i = 0; i < count; ++i) pdf::api(lock).FPDF_GetPageSizeByIndexF(doc_, i, &size);
  }

  // The children of `parent` (the top level for null), each at `depth`.
  void walk_chain(pdf::FPDF_BOOKMARK parent, std::uint64_t depth, const pdf::PdfiumLock& lock) {
    if (depth > kOutlineMaxDepth) return;
    std::unordered_set<pdf::FPDF_BOOKMARK> met;
    for (auto b = pdf::api(lock).FPDFBookmark_GetFirstChild(doc_, parent); b && !stopped_ && !full();
         b = pdf::api(lock).FPDFBookmark_GetNextSibling(doc_, b)) {
      if (!met.insert(b).second) break;
      if (++visits_ > kOutlineVisitBudget) {
        stopped_ = true;
        break;
      }
      visit(b, depth, lock);
    }
  }

  void visit(pdf::FPDF_BOOKMARK b, std::uint64_t depth, const pdf::PdfiumLock& lock) {
    std::string title = pdf::read_utf16([&](void* buf, unsigned long len) {
                          return pdf::api(lock).FPDFBookmark_GetTitle(b, buf, len);
                        }).value_or(std::string());
    if (!is_blank(title)) {
      std::optional<std::uint64_t> page;
      if (auto dest = pdf::api(lock).FPDFBookmark_GetDest(doc_, b)) {
        const int index = pdf::api(lock).FPDFDest_GetDestPageIndex(doc_, dest);
        if (index >= 0) page = static_cast<std::uint64_t>(index);
      }
      entries_.push_back({std::move(title), page, depth});
    }
    walk_chain(b, depth + 1, lock);
  }

  pdf::FPDF_DOCUMENT doc_;
  std::vector<OutlineEntry> entries_;
  std::uint64_t visits_ = 0;
  bool stopped_ = false;
};

}  // namespace

std::vector<OutlineEntry> document_outline_of(OwnedDocument& doc) {
  pdf::PdfiumLock lock;
  return OutlineWalk(doc.document.get()).run(lock);
}

}  // namespace quorvan::core
