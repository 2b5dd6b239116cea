/*
 * Measures whether a font has a usable space and, for fonts without one, sets words with gaps made
 * by positions. set_spaced_text walks the text once, collecting the letters and the pen position
 * of each letter after the first, then gives PDFium the letters before the positions that refer to
 * them.
 */
#include "pdf-core/editing/spaced_text.h"

#include <string>
#include <vector>

#include "base/text/unicode.h"
#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::core {

bool draws_space(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock) {
  pdf::FPDF_FONT font = pdf::api(lock).FPDFTextObj_GetFont(object);
  float width = 0;
  // The width is asked for at size 1000, so 100 is a tenth of the size.
  return font && pdf::api(lock).FPDFFont_GetGlyphWidth(font, ' ', 1000, &width) && width >= 100;
}

Status set_spaced_text(pdf::FPDF_PAGEOBJECT object, std::string_view text, const pdf::PdfiumLock& lock) {
  float size = 0;
  if (!pdf::api(lock).FPDFTextObj_GetFontSize(object, &size) || !(size > 0)) return fail(pdf::pdfium_refused());
  pdf::FPDF_FONT font = pdf::api(lock).FPDFTextObj_GetFont(object);
  if (!font) return fail(pdf::pdfium_refused());

  // The letters without white space; positions in text space (the size applied), the first letter at 0.
  std::u32string letters;
  std::vector<float> positions;
  float pen = 0;
  bool gap = false;
  for (char32_t c : base::utf8_to_u32(text)) {
    if (base::is_white_space(c)) {
      // White space before the first letter makes no gap, a run of it makes one, and at the end of
      // the text the flag is never used.
      gap = !letters.empty();
      continue;
    }
    // At size 12, "a b" with an advance of 6 for the a puts the b at 6 + 4 = 10.
    if (gap) pen += kInterwordSpaceEm * size, gap = false;
    if (!letters.empty()) positions.push_back(pen);
    letters.push_back(c);
    float advance = 0;
    // A letter whose width PDFium does not give adds nothing, so the next one starts at the same
    // pen position.
    if (!pdf::api(lock).FPDFFont_GetGlyphWidth(font, static_cast<std::uint32_t>(c), size, &advance)) advance = 0;
    pen += advance;
  }
  const std::u16string wide = base::encode_utf16(base::u32_to_utf8(letters));
  if (!pdf::api(lock).FPDFText_SetText(object, reinterpret_cast<pdf::FPDF_WIDESTRING>(wide.c_str()))) {
    return fail(pdf::pdfium_refused());
  }
  // A single letter has no position to set.
  if (!positions.empty() && !pdf::api(lock).FPDFText_SetPositions(object, positions.data(), positions.size())) {
    return fail(pdf::pdfium_refused());
  }
  return {};
}

}  // namespace quorvan::core
