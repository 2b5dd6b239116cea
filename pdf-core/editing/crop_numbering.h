#pragma once
// Two page-range edits of an output document: page numbers in the standard font Helvetica at one of six
// places of the page as shown, and crop boxes from margins given as fractions of the page as shown.
//
// Both expect the caller to hold PDFIUM_LOCK, visit the pages i = 0 .. n - 1 that lie within the record's
// `from` .. `to` (inclusive), load each for its edit and close it again, and stop at the first error;
// pages handled before it keep their edit (the caller discards the output on any error).

#include <cstdint>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "pdf-core/core_error.h"
#include "pdf-core/editing/page_frames.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/editing/page_edit_records.h"
#include "pdf-core/editing/page_overlays.h"

namespace quorvan::core {

// The label of page i: every "{n}" becomes start + (i - from), then every "{всего}" start + (to - from), in
// plain decimal (the sums are exact, never wrapped).
std::string page_number_label(std::string_view format, std::uint32_t start, std::uint64_t from, std::uint64_t to,
                              std::uint64_t i);

// Prints the label of every page of the range (an empty label leaves the page alone) in Helvetica of
// `size_pt`, coloured `color`, upright for the reader, `margin_pt` from the page edges at `place`. The font is
// held by the document until it closes. Errors: Malformed for a size not above 0 or not finite and for a
// margin that is not finite (nothing loaded); Unsupported for a label Helvetica cannot show (Cyrillic);
// NoSuchPage for a page that cannot be loaded; Pdfium for a PDFium refusal. With `overlays` the pages are
// left as they are and each number goes there instead, measured and placed, for the save to draw.
// With `frames` as well, a page whose frame is known there is not loaded at all: its number is measured and
// placed on no page. Helvetica's reading of the label is checked once for each character the labels bring.
Status number_pages(pdf::PdfDocument& document, const Numbering& numbering, std::uint64_t page_count,
                    const pdf::PdfiumLock& lock, PageOverlays* overlays = nullptr, const PageFrames* frames = nullptr);

// Sets the crop box of every page of the range: the page's box (its crop box, else its media box), or with
// `by_content` the bounds of its content clipped to that box, less each margin (a fraction of the box's side,
// taken from the edge the reader sees there). Nothing happens when no margin is above 0 and `by_content` is
// off. Errors: Malformed for margins that are not finite and for a box left less than 1 point wide or high;
// NoSuchPage; Pdfium when the page has neither box. The media box and the content stay as they are.
// `frames`, when given, receives the frame of each page cropped, as it is after the crop. With `overlays` as
// well, a page whose frame `frames` knows is cropped from that frame without loading it (unless `by_content`):
// its page stays as it is and its crop box goes into `overlays` for the save to set.
Status crop_pages(pdf::PdfDocument& document, const Crop& crop, std::uint64_t page_count, const pdf::PdfiumLock& lock,
                  PageFrames* frames = nullptr, PageOverlays* overlays = nullptr);

// The crop boxes `crops` set by PDFium, as crop_pages left them to the save. Errors: NoSuchPage.
Status set_crop_boxes(pdf::PdfDocument& document, const std::vector<OverlayCrop>& crops, const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
