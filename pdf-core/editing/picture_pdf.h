#pragma once
// A picture as a PDF of one page that the picture fills, with the page snapped to a standard paper size
// when it lands within the same whole millimetres.

#include <cstdint>
#include <string>
#include <vector>

#include "pdf-core/core_error.h"

namespace quorvan::core {

enum class PaperKind : std::uint8_t { Portrait, Landscape, Custom };

// A page size: a standard paper (width_mm x height_mm as the table lists it; Landscape turns it) or
// custom points. width_pt and height_pt are the page's sides in every case.
struct PaperSize {
  PaperKind kind = PaperKind::Custom;
  std::uint32_t width_mm = 0, height_mm = 0;  // the table's pair; 0 for Custom
  float width_pt = 0, height_pt = 0;
  bool operator==(const PaperSize&) const = default;
};

struct PointSize {
  float width = 0, height = 0;
};

// The standard paper sizes, width x height in whole millimetres.
struct PaperMillimetres {
  std::uint32_t width, height;
};
extern const PaperMillimetres kStandardPapers[52];

// Points of a whole-millimetre side: mm / 10 / 2.54 x 72, in 32-bit floats.
float millimetres_to_points(std::uint32_t mm);
// The standard paper whose whole millimetres (w, h) truncate to, upright or turned; Custom otherwise.
PaperSize paper_size_of(float width_pt, float height_pt);
// 0.75 point per pixel, the larger side brought down to 842, each side held within 3..14400.
PointSize picture_page_size(std::uint32_t width_px, std::uint32_t height_px);

// The picture (4 bytes R, G, B, A per pixel, rows from the top, no padding) as the bytes of a one-page
// PDF 1.7 file; the pixels are freed once PDFium has them. Takes PDFIUM_LOCK itself (the caller must not
// hold it); nothing stays open. Errors: Malformed "картинка нулевого размера" / "картинка обещает ..." /
// "повреждённая картинка" before PDFium is touched; EngineInit when PDFium cannot be loaded; Pdfium for
// every refused PDFium step. The bytes belong to the caller.
Result<std::string> image_to_pdf_document(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba);

}  // namespace quorvan::core
