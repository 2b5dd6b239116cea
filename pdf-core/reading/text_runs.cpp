/*
 * Turns the text rectangles PDFium reports for a page into runs of UTF-8 text placed relative to
 * the page's visible origin. page_text_of takes the lock and reaches the page, then
 * text_runs_of_page reads each rectangle through bounded_text and drops the blank ones. Only text
 * holding control characters takes the longer road: rect_char_indices finds the page characters it
 * stands for, and replace_control_chars asks control_char_shown about them. The helpers take no
 * lock themselves; they use the one passed down.
 */
#include "pdf-core/reading/text_runs.h"

#include <cstdint>
#include <optional>

#include "base/text/unicode.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/pdf/rect.h"
#include "pdf-core/reading/reading_text.h"
#include "pdf-core/reading/text_runs_layer.h"

namespace quorvan::core {
namespace {

// Keeps units + 1 well inside int and the buffer near 32 MiB at most; a larger count is treated as
// no text.
constexpr int kMaxBoundedUnits = 1 << 24;

std::string bounded_text(pdf::FPDF_TEXTPAGE tp, const pdf::Rect& r, const pdf::PdfiumLock& lock) {
  const int units = pdf::api(lock).FPDFText_GetBoundedText(tp, r.left, r.top, r.right, r.bottom, nullptr, 0);
  if (units <= 0 || units > kMaxBoundedUnits) return {};
  std::vector<unsigned short> buf(static_cast<std::size_t>(units) + 1);
  int got = pdf::api(lock).FPDFText_GetBoundedText(tp, r.left, r.top, r.right, r.bottom, buf.data(), units + 1);
  if (got <= 0) return {};
  // The count is cut to the buffer's size, so decoding cannot read past the end of buf.
  if (got > units + 1) got = units + 1;
  return base::decode_utf16le(reinterpret_cast<const unsigned char*>(buf.data()), static_cast<std::size_t>(got) * 2)
      .value_or(std::string());
}

// Which page characters a rectangle's text stands for, found at its left and right edges; none when
// neither edge hits a character. Only the first `needed` indices are ever used, so no more are made.
std::optional<std::vector<int>> rect_char_indices(pdf::FPDF_TEXTPAGE tp, const pdf::Rect& r, std::size_t needed,
                                                  const pdf::PdfiumLock& lock) {
  // Both edges are probed at mid height with a tolerance of half the rectangle's size, so a
  // character lying a little off the edge is still hit.
  const double cy = (static_cast<double>(r.bottom) + r.top) / 2;
  const double hw = (static_cast<double>(r.right) - r.left) / 2;
  const double hh = (static_cast<double>(r.top) - r.bottom) / 2;
  const int a = pdf::api(lock).FPDFText_GetCharIndexAtPos(tp, r.left, cy, hw, hh);
  const int b = pdf::api(lock).FPDFText_GetCharIndexAtPos(tp, r.right, cy, hw, hh);
  std::int64_t from = 0, to = -1;  // inclusive
  if (a >= 0 && b >= 0) {
    // The end is one past b, in 64 bits so that the addition cannot overflow. With a = 10, b = 14
    // and needed = 5 the loop gives 10 to 14; with needed = 6 it gives 15 too. If b + 1 is less
    // than a the list is empty, and replace_control_chars then falls back to spaces.
    from = a, to = static_cast<std::int64_t>(b) + 1;
  } else if (a >= 0) {
    from = a, to = static_cast<std::int64_t>(a) + 1;
  } else if (b >= 0) {
    from = b, to = static_cast<std::int64_t>(b) + 1;
  } else {
    return std::nullopt;
  }
  std::vector<int> out;
  for (std::int64_t i = from; i <= to && i <= INT32_MAX && out.size() < needed; ++i) {
    out.push_back(static_cast<int>(i));
  }
  return out;
}

struct Extent {
  double w, h;
};

bool plausible(Extent e, const pdf::Rect& loose) {
  return e.w >= -0.01 && e.h >= -0.01 && e.w <= (static_cast<double>(loose.right) - loose.left) + 0.5 &&
         e.h <= (static_cast<double>(loose.top) - loose.bottom) + 0.5;
}

}  // namespace

char32_t control_char_shown(pdf::FPDF_TEXTPAGE tp, int index, const pdf::PdfiumLock& lock) {
  // PDFium reads a hyphen that ends a line as a control character.
  if (pdf::api(lock).FPDFText_IsHyphen(tp, index) == 1) return U'-';
  double l = 0, r = 0, b = 0, t = 0;
  pdf::FS_RECTF loose_raw{};
  if (!pdf::api(lock).FPDFText_GetCharBox(tp, index, &l, &r, &b, &t) ||
      !pdf::api(lock).FPDFText_GetLooseCharBox(tp, index, &loose_raw)) {
    return U' ';
  }
  const double tl = std::min(l, r), tr = std::max(l, r), tb = std::min(b, t), tt = std::max(b, t);
  const pdf::Rect loose = pdf::normalized(loose_raw.left, loose_raw.bottom, loose_raw.right, loose_raw.top);
  Extent e{tr - tl, tt - tb};
  if (!plausible(e, loose)) {
    // Some producers' boxes come out with their sides mixed up; PDFium reports them as such.
    e = {tt - tl, tb - tr};
    if (!plausible(e, loose)) return U' ';
  }
  pdf::FS_MATRIX m{};
  const float d = pdf::api(lock).FPDFText_GetMatrix(tp, index, &m) ? m.d : 0.0f;
  const float s = static_cast<float>(pdf::api(lock).FPDFText_GetFontSize(tp, index)) * d;
  // The limit is 2% of the font size scaled by the matrix: 12 points at scale 1 gives 0.24. A
  // missing matrix or a negative scale makes s zero or less, and the fixed 0.05 applies.
  const double threshold = s > 0 ? 0.02 * s : 0.05;
  return (e.w > threshold && e.h > threshold) ? U'\uFFFD' : U' ';
}

std::string replace_control_chars(std::string_view text, std::span<const int> indices, pdf::FPDF_TEXTPAGE text_page,
                                  const pdf::PdfiumLock& lock) {
  const std::u32string chars = base::utf8_to_u32(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < chars.size(); ++k) {
    char32_t c = chars[k];
    // k counts characters, not bytes, to stay in step with `indices`: in "é" followed by U+0002
    // the control character is k = 1, though it is the third byte.
    if (is_control_char(c)) c = k < indices.size() ? control_char_shown(text_page, indices[k], lock) : U' ';
    base::append_utf8(out, c);
  }
  return out;
}

std::vector<TextRun> text_runs_of_page(pdf::FPDF_PAGE page, const pdf::PdfiumLock& lock) {
  std::vector<TextRun> runs;
  LoadedTextPage tp = load_text_page(page, lock);
  if (!tp) return runs;
  const Point origin = visible_origin(page, lock);
  const int n = pdf::api(lock).FPDFText_CountChars(tp.get());
  const int rects = pdf::api(lock).FPDFText_CountRects(tp.get(), 0, n);
  for (int i = 0; i < rects && runs.size() < kMaxTextRuns; ++i) {
    double l = 0, t = 0, r = 0, b = 0;
    // A rectangle that cannot be read ends the walk; the runs gathered so far are still returned.
    if (!pdf::api(lock).FPDFText_GetRect(tp.get(), i, &l, &t, &r, &b)) break;
    const pdf::Rect rect =
        pdf::normalized(static_cast<float>(l), static_cast<float>(b), static_cast<float>(r), static_cast<float>(t));
    std::string text = bounded_text(tp.get(), rect, lock);
    if (has_control_char(text)) {
      if (auto indices = rect_char_indices(tp.get(), rect, base::utf8_to_u32(text).size(), lock)) {
        text = replace_control_chars(text, *indices, tp.get(), lock);
      }
    }
    // Tested after the replacement, since control characters may just have become spaces. Blank
    // rectangles do not count towards kMaxTextRuns.
    if (is_blank(text)) continue;
    runs.push_back({rect.left - origin.x, rect.bottom - origin.y, rect.right - rect.left, rect.top - rect.bottom,
                    std::move(text)});
  }
  return runs;
}

Result<std::vector<TextRun>> page_text_of(OwnedDocument& doc, std::uint32_t page) {
  pdf::PdfiumLock lock;
  return read_page<std::vector<TextRun>>(
      doc, lock, page, [&](pdf::Page& p) -> Result<std::vector<TextRun>> { return text_runs_of_page(p.get(), lock); });
}

}  // namespace quorvan::core
