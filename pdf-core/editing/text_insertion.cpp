/*
 * Puts text into a PDF page through PDFium in two ways: as a new object at a chosen position, or
 * as a shifted twin that takes its look from an existing text object. Each way checks its input
 * before it touches the document, gets the font through the document's digest-keyed store, builds
 * a detached text object, appends it to the page and has the page's content written. The answer is
 * the index of the last object, which holds because insertion appends. PDFium calls go through the
 * lock the caller passes in.
 */
#include "pdf-core/editing/added_objects.h"
#include "pdf-core/editing/live_content.h"
#include "pdf-core/editing/text_insertion.h"

#include <cmath>
#include <string>
#include <utility>

#include "base/text/text_format.h"
#include "base/text/unicode.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/editing/live_edit.h"
#include "pdf-core/editing/object_edit.h"
#include "pdf-core/editing/spaced_text.h"
#include "pdf-core/fonts/font_cmap.h"
#include "pdf-core/fonts/font_file.h"
#include "pdf-core/fonts/font_subset.h"
#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::core {
namespace {

constexpr int kFontTypeTrueType = 2;

// The font file as a font of the document: loaded on its first use, which the document keeps until it is
// closed, and shared by every later text in the same file.
Result<pdf::FPDF_FONT> load_font(pdf::PdfDocument& document, std::span<const std::uint8_t> file,
                                 const pdf::PdfiumLock& lock) {
  // PDFium takes the size as 32 bits, so a longer file would be cut short by the cast below.
  if (file.size() > UINT32_MAX) return fail(pdf::pdfium_refused());
  const std::string digest = font_file_digest(file);
  // The digest is of the bytes, so one file passed under two names gives one font. Only a font
  // PDFium accepted is held, so a refused file is tried again next time.
  if (pdf::FPDF_FONT held = document.font_of_file(digest)) return held;
  pdf::FPDF_FONT font = pdf::api(lock).FPDFText_LoadFont(document.get(), file.data(),
                                                         static_cast<std::uint32_t>(file.size()), kFontTypeTrueType, 1);
  if (!font) return fail(pdf::pdfium_refused());
  document.hold_font(font, digest);
  return font;
}

// Whether the font file's character map holds a space.
bool maps_space(std::span<const std::uint8_t> file) {
  // A file without a cmap table counts as having no space; the table's offset is used only once it
  // was found.
  const auto cmap = find_font_table(file, "cmap");
  return cmap && cmap_code_points(file.subspan(cmap->offset, cmap->length)).contains(U' ');
}

// A text object in `font` (loaded from `file`) holding `text`; Pdfium when PDFium refuses either.
Result<pdf::LooseObject> new_text_object(pdf::PdfDocument& document, pdf::FPDF_FONT font,
                                         std::span<const std::uint8_t> file, float size, std::string_view text,
                                         const pdf::PdfiumLock& lock) {
  // The object belongs to this wrapper until a caller releases it into a page, so the early
  // returns below leave no page changed.
  pdf::LooseObject object(pdf::api(lock).FPDFPageObj_CreateTextObj(document.get(), font, size));
  if (!object.get()) return fail(pdf::pdfium_refused());
  // A font without a space would draw its missing glyph for one: the words go apart by positioning.
  if (without_white_space(text) != text && !maps_space(file)) {
    if (auto st = set_spaced_text(object.get(), text, lock); !st) return fail(st.error());
    return object;
  }
  // PDFium reads zero-terminated UTF-16, hence c_str(); the string has to live until the call
  // returns.
  const std::u16string wide = base::encode_utf16(text);
  if (!pdf::api(lock).FPDFText_SetText(object.get(), reinterpret_cast<pdf::FPDF_WIDESTRING>(wide.c_str()))) {
    return fail(pdf::pdfium_refused());
  }
  return object;
}

// The page's object count, 0 when PDFium answers less.
std::uint32_t object_count(const pdf::Page& page, const pdf::PdfiumLock& lock) {
  const int n = pdf::api(lock).FPDFPage_CountObjects(page.get());
  return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

// With 5 objects the answer is 4. An empty page and a page of one object both give 0, so the
// result is an index only after a successful insert.
std::uint32_t last_index(const pdf::Page& page, const pdf::PdfiumLock& lock) {
  const std::uint32_t n = object_count(page, lock);
  return n > 0 ? n - 1 : 0;
}

}  // namespace

// The empty file is refused first, so its message names the file instead of listing characters.
// Missing characters are gathered into one message, and an error from the glyph search itself is
// passed on unchanged.
Status check_font_covers(const FontFileRef& font, std::string_view text) {
  if (font.bytes.empty()) return fail(CoreError::malformed(base::fill("файл шрифта «{}» пуст", font.name)));
  auto missing = missing_glyphs_in_font(font.bytes, text);
  if (!missing) return fail(missing.error());
  if (!missing->empty()) {
    return fail(CoreError::malformed(base::fill("в шрифте «{}» нет знаков: {}", font.name, *missing)));
  }
  return {};
}

Result<std::uint32_t> insert_text_object(OwnedDocument& doc, std::uint32_t page_index, const NewText& t,
                                         const pdf::PdfiumLock& lock) {
  if (t.text.empty()) return fail(CoreError::malformed(kEmptyTextText));
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // here as well.
  if (!(t.size_pt > 0)) return fail(CoreError::malformed(kSizeNotPositiveText));
  // An infinite size or position passes the test above and would be written into the content stream.
  if (!std::isfinite(t.size_pt)) return fail(CoreError::malformed(kSizeNotFiniteText));
  if (!std::isfinite(t.x) || !std::isfinite(t.y)) return fail(CoreError::malformed(kPositionNotFiniteText));
  // Negative and over-full turns pass: -90 and 450 both leave remainder 0, while 45 is refused.
  if (t.turn_deg % 90 != 0) return fail(CoreError::malformed(kTurnNotQuarterText));
  if (auto st = check_font_covers(t.font, t.text); !st) return fail(st.error());

  mark_live_edited(doc, lock);
  // Serves only the no-such-page message; the index itself is tested by loading the page.
  const auto page_count = static_cast<std::uint32_t>(doc.document.page_count(lock));

  auto font = load_font(doc.document, t.font.bytes, lock);
  if (!font) return fail(font.error());
  auto object = new_text_object(doc.document, *font, t.font.bytes, t.size_pt, t.text, lock);
  if (!object) return fail(object.error());
  const auto& c = t.color;
  if (!pdf::api(lock).FPDFPageObj_SetFillColor(object->get(), c[0], c[1], c[2], 255))
    return fail(pdf::pdfium_refused());

  pdf::Page page = pdf::load_page_at(doc.document.get(), page_index, lock);
  if (!page) return fail(CoreError::no_such_page(page_index, page_count));
  // The placing transforms are written once, below.
  page.set_regeneration(pdf::Regeneration::OnRequest);
  // The frame combines the page's geometry with the extra turn, so that x and y are taken from the
  // corner the viewer sees.
  const PageGeometry frame = turned_frame(page_geometry(page.get(), lock), t.turn_deg);

  live_content_adds(doc, page_index, page, lock);
  // PDFium's page owns the object from here on, and the wrapper is empty. The object is therefore
  // fetched again below as the last one, at count - 1.
  pdf::api(lock).FPDFPage_InsertObject(page.get(), object->release());
  const std::uint32_t count = object_count(page, lock);
  pdf::FPDF_PAGEOBJECT placed =
      count > 0 ? pdf::api(lock).FPDFPage_GetObject(page.get(), static_cast<int>(count - 1)) : nullptr;
  if (!placed) return fail(pdf::pdfium_refused());
  if (auto st = place_rotated(page, frame, placed, t.x, t.y, lock); !st) return fail(st.error());
  // Regeneration was set to on request, so this call is what writes the object and its placing
  // into the page's content.
  if (!page.generate_content(lock)) return fail(pdf::pdfium_refused());
  refresh_live_view(doc, page_index, lock);
  return last_index(page, lock);
}

// Works in two page loads: the first reads the old object's size, matrix and colour, the second
// receives the twin. The old object is only read, so hiding or removing it is left to the caller.
Result<std::uint32_t> retype_text_object(OwnedDocument& doc, std::uint32_t page_index, std::uint32_t object,
                                         std::string_view text, const FontFileRef& font, const pdf::PdfiumLock& lock) {
  if (text.empty()) return fail(CoreError::malformed(kEmptyTextText));
  if (auto st = check_font_covers(font, text); !st) return fail(st.error());

  const auto page_count = static_cast<std::uint32_t>(doc.document.page_count(lock));
  float size = 0;
  pdf::FS_MATRIX matrix{};
  unsigned int r = 0, g = 0, b = 0, a = 255;
  {
    // The page and the old object's pointer live only in this block. What the twin needs is copied
    // into the locals above, since nothing of the page may be used once the block ends.
    pdf::Page page = pdf::load_page_at(doc.document.get(), page_index, lock);
    if (!page) return fail(CoreError::no_such_page(page_index, page_count));
    pdf::FPDF_PAGEOBJECT old = nullptr;
    // The bound is tested unsigned before the cast to int, so a huge index cannot turn into a
    // negative one.
    if (object < object_count(page, lock))
      old = pdf::api(lock).FPDFPage_GetObject(page.get(), static_cast<int>(object));
    if (!old) return fail(error_no_such_object(object));
    if (pdf::api(lock).FPDFPageObj_GetType(old) != pdf::FPDF_PAGEOBJ_TEXT) return fail(error_retype_not_text());
    if (!pdf::api(lock).FPDFTextObj_GetFontSize(old, &size)) size = 0;
    if (!pdf::api(lock).FPDFPageObj_GetMatrix(old, &matrix)) return fail(pdf::pdfium_refused());
    // The comma keeps both assignments under the if, so a refused read resets the alpha along with
    // the three colours.
    if (!pdf::api(lock).FPDFPageObj_GetFillColor(old, &r, &g, &b, &a)) r = g = b = 0, a = 255;
  }
  mark_live_edited(doc, lock);

  auto loaded = load_font(doc.document, font.bytes, lock);
  if (!loaded) return fail(loaded.error());
  auto twin = new_text_object(doc.document, *loaded, font.bytes, size, text, lock);
  if (!twin) return fail(twin.error());
  if (!pdf::api(lock).FPDFPageObj_SetFillColor(twin->get(), r, g, b, a)) return fail(pdf::pdfium_refused());
  if (!pdf::api(lock).FPDFPageObj_SetMatrix(twin->get(), &matrix)) return fail(pdf::pdfium_refused());
  // Applied after the old matrix, so the shift is in page units whatever the text's own scale or
  // slant. An old matrix ending in (100, 200) ends in (100, 200 + kHiddenOffset), its other four
  // numbers unchanged.
  const pdf::FS_MATRIX hide{1, 0, 0, 1, 0, kHiddenOffset};
  if (!pdf::api(lock).FPDFPageObj_TransformF(twin->get(), &hide)) return fail(pdf::pdfium_refused());

  pdf::Page page = pdf::load_page_at(doc.document.get(), page_index, lock);
  if (!page) return fail(CoreError::no_such_page(page_index, page_count));
  live_content_falls(doc, page_index, lock);
  pdf::api(lock).FPDFPage_InsertObject(page.get(), twin->release());
  if (!page.generate_content(lock)) return fail(pdf::pdfium_refused());
  return last_index(page, lock);
}

}  // namespace quorvan::core
