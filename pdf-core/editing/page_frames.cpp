#include "pdf-core/editing/page_frames.h"

#include <algorithm>
#include <string>

#include "pdf-core/document/document_info.h"
#include "pdf-core/syntax/raw_page_boxes.h"

namespace quorvan::core {

void add_frames_by_kind(pdf::PdfDocument& document, std::string_view file, const std::vector<bool>& unchanged,
                        PageFrames& frames, const pdf::PdfiumLock& lock) {
  const pdf::FileReader* reader = document.reader();
  const int n = document.page_count(lock);
  if (!reader || file.size() != reader->size() || n <= 0) return;
  // As the open: past the bound per page (a few huge scanned pages) the page tree is not scanned.
  if (file.size() / static_cast<std::uint64_t>(n) > kMaxScanBytesPerPage) return;
  const auto boxes = raw::page_boxes(file);
  if (!boxes || boxes->size() != static_cast<std::size_t>(n)) return;
  if (frames.size() < boxes->size()) frames.resize(boxes->size());
  struct Kind {
    const raw::PageBoxes* boxes;
    PageGeometry frame;
  };
  std::vector<Kind> kinds;  // a handful: pages of one file share their boxes
  for (std::size_t i = 0; i < boxes->size() && i < unchanged.size(); ++i) {
    if (!unchanged[i] || frames[i]) continue;
    const raw::PageBoxes& b = (*boxes)[i];
    auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return *k.boxes == b; });
    if (kind == kinds.end()) {
      pdf::Page page = pdf::load_page_at(document.get(), i, lock);
      if (!page) continue;  // left to the page's own edit, which reports it
      kind = kinds.insert(kinds.end(), Kind{&b, page_geometry(page.get(), lock)});
    }
    frames[i] = kind->frame;
  }
}

}  // namespace quorvan::core
