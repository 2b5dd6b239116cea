#pragma once
// Setting new text on a page in a font file the caller brings along: a new text object placed upright
// at a position of the page as shown, or a hidden twin of an existing text object carrying new text.
//
// The first text in a font file loads the file into the document as a composite TrueType font addressed
// by glyph, so PDFium embeds it (a text with white space in a font file without a space has its words set
// apart by positioning, spaced_text.h); later texts in the same file (by digest) share that font, and the plan's
// save cuts it to the glyphs shown (inserted_font_subsets.h). The document keeps the fonts until it is
// closed. Both mark the
// document live-edited and empty its page cache once the text has passed its checks; neither adds the
// page to the edited pages nor runs the Type3 guard (the page's own content streams are kept as they
// are; only the new object is written). The caller holds the registry lock and PDFIUM_LOCK.

#include <cstdint>
#include <span>
#include <string_view>

#include "pdf-core/color.h"
#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

// A font file as the caller has it; `name` is used only in messages.
struct FontFileRef {
  std::string_view name;
  std::span<const std::uint8_t> bytes;
};

struct NewText {
  std::string_view text;  // UTF-8
  FontFileRef font;
  float size_pt = 0;
  float x = 0, y = 0;  // points from the shown page's lower-left corner to the text box's
  Color color{};
  int turn_deg = 0;  // the page is shown turned this much further clockwise (a multiple of 90) than its /Rotate
};

inline constexpr const char* kEmptyTextText = "пустая надпись";
inline constexpr const char* kSizeNotPositiveText = "кегль должен быть больше нуля";
inline constexpr const char* kSizeNotFiniteText = "кегль должен быть конечным числом";
inline constexpr const char* kPositionNotFiniteText = "координаты надписи должны быть конечными числами";
// Also the picture insertion's (picture_insertion.h).
inline constexpr const char* kTurnNotQuarterText = "поворот страницы должен быть кратен 90°";

// Malformed "файл шрифта «{name}» пуст" for an empty file; the failures of missing_glyphs_in_font;
// Malformed "в шрифте «{name}» нет знаков: {chars}" when the font lacks characters of `text`.
Status check_font_covers(const FontFileRef& font, std::string_view text);

// Appends a new text object to page `page_index` and answers its index (the page's last object).
// Checks first, leaving the document untouched on failure: empty text, a size not above 0 or not
// finite, a position not finite, a turn not a multiple of 90, the font (check_font_covers). Later failures (NoSuchPage,
// Pdfium) leave the document live-edited with the font loaded; a failure after the insert leaves the object on the
// page.
Result<std::uint32_t> insert_text_object(OwnedDocument& doc, std::uint32_t page_index, const NewText& text,
                                         const pdf::PdfiumLock& lock);

// Appends a copy of text object `object` of page `page_index` with `text` in `font`: the old object's
// font size, matrix and fill colour (opaque black when PDFium cannot tell it), moved up by the hidden
// offset. The old object stays as it was. Answers the new object's index. Errors: Malformed (empty
// text, check_font_covers, no such object, not a text object), NoSuchPage, Pdfium.
Result<std::uint32_t> retype_text_object(OwnedDocument& doc, std::uint32_t page_index, std::uint32_t object,
                                         std::string_view text, const FontFileRef& font, const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
