#pragma once
// The frames (page_geometry.h) of a document's pages, known without loading each page: pages of one kind of
// boxes and turn in the file's own bytes (raw_page_boxes.h) share the frame of the first of them, the only
// one PDFium loads.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pdf-core/document/page_geometry.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

// The frames of some pages of a document, by index; none where not known.
using PageFrames = std::vector<std::optional<PageGeometry>>;

// Fills in the frame of every page `unchanged` names (pages whose boxes and turn are still as the file has
// them) and `frames` lacks, when the document reads its pages from a file, whose bytes `file` are (the
// caller's reading of it, of the file's size), and PDFium reads its page tree the same way (as many pages as
// PDFium counts); else leaves `frames` as it is. Caller holds PDFIUM_LOCK.
void add_frames_by_kind(pdf::PdfDocument& document, std::string_view file, const std::vector<bool>& unchanged,
                        PageFrames& frames, const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
