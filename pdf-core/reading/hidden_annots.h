#pragma once
// Annotations left out of one drawing: the file's comments a plan takes off the page, so that the page shows
// them gone before and after the save that removes them.

#include <cstdint>
#include <span>
#include <vector>

#include "pdf-core/pdfium_lock.h"
#include "pdf-core/pdf/pdfium_types.h"

namespace quorvan::core {

// While it lives, the annotations at `indices` of the page's /Annots carry the Hidden flag, with the
// replies to them (and theirs) and their pop-ups, as the save takes them off together; each gets its own
// flags back at the end. An index beyond the page's annotations is passed over. Caller holds PDFIUM_LOCK
// for the whole life.
class HiddenAnnots {
 public:
  HiddenAnnots(pdf::FPDF_PAGE page, std::span<const std::uint32_t> indices, const pdf::PdfiumLock& lock);
  ~HiddenAnnots();
  HiddenAnnots(const HiddenAnnots&) = delete;
  HiddenAnnots& operator=(const HiddenAnnots&) = delete;

 private:
  struct Kept {
    int index = 0;
    int flags = 0;
  };
  pdf::FPDF_PAGE page_;
  const pdf::PdfiumLock& lock_;
  std::vector<Kept> kept_;
};

}  // namespace quorvan::core
