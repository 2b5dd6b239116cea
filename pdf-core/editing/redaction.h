#pragma once
// Clearing what lies beneath a redaction cover, so that nothing under it survives in the saved file:
// the glyphs of text objects that lie under it go (cover_text.h), objects wholly
// beneath are removed, the covered pixels of images only partly beneath are painted over in the image
// data, and annotations and links wholly beneath are removed, with the pop-ups and replies that hang on
// them. Text or images inside a form object that the cover only partly overlaps cannot be cleared
// piecemeal: the cover is refused. Where it can, the page's own content is changed in place, operator by
// operator (PageCovers), so that nothing the cover misses is drawn anew.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdf-core/color.h"
#include "pdf-core/core_error.h"
#include "pdf-core/editing/content_ops.h"
#include "pdf-core/editing/cover_content.h"
#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/pdf/rect.h"

namespace quorvan::core {

// The covers of one loaded page. When the page's saved content (`content`) draws the objects PDFium
// lists, in their order, the covers leave that content as it is in PDFium and gather what the save then
// changes in it (`rewrite`): only the operators of the objects they reach go or change, every other
// operator stays as it was read. Otherwise, or once a change cannot be made so (a dropped text would
// move the text after it), the page goes PDFium's road: the reached objects are removed or changed in
// PDFium and the whole page is regenerated from PDFium's objects.
class PageCovers {
 public:
  PageCovers(std::uint32_t page_index, std::optional<PageContent> content, pdf::Page& page,
             const pdf::PdfiumLock& lock);
  // Whether the content is changed in place so far.
  bool in_place() const { return content_.has_value(); }
  // The MCIDs that the page's objects still carry. Caller holds PDFIUM_LOCK.
  std::set<int> marked_content(const pdf::PdfiumLock& lock) const;
  // What the save changes in the page's content; none on PDFium's road.
  std::optional<CoverRewrite> rewrite() const;

 private:
  friend Status clear_under_cover(pdf::FPDF_DOCUMENT, PageCovers&, const pdf::Rect&, Color, const pdf::PdfiumLock&,
                                  std::set<int>&);
  Status to_pdfium_road(const pdf::PdfiumLock& lock);

  std::uint32_t index_ = 0;
  pdf::Page* page_ = nullptr;
  std::optional<PageContent> content_;
  std::vector<pdf::FPDF_PAGEOBJECT> objects_;  // the page's own, as PDFium listed them before the covers
  std::vector<ContentObject> kinds_;
  std::vector<std::string> names_;  // the /XObject names the objects are drawn by
  std::map<std::size_t, ContentChange> changes_;
  std::map<std::size_t, pdf::Bitmap> painted_;  // the blanked pixels of redrawn images
  std::set<std::size_t> masked_;                // those drawn with their masks
  std::vector<CoverImage> images_;
};

// Clears what lies beneath `cover` on the page of `covers`, loaded by the caller, who regenerates its
// content once after its covers; caller holds PDFIUM_LOCK. Unsupported from the Type3 guard (on PDFium's
// road) or for a partly covered form object holding text or images; Pdfium for a refused call. `color`
// is the cover's own colour, painted into covered pixels. The marked-content numbers (MCIDs) of the
// objects the cover reaches go into `reached`, for the structure tree's texts (covered_structure.h).
Status clear_under_cover(pdf::FPDF_DOCUMENT doc, PageCovers& covers, const pdf::Rect& cover, Color color,
                         const pdf::PdfiumLock& lock, std::set<int>& reached);

// The message of a refused cover over a form object.
CoreError error_cover_over_form();

// The warning of a save whose covers on page `page` (from 1) went PDFium's road.
std::string warning_cover_rebuilt_page(std::uint64_t page);

}  // namespace quorvan::core
