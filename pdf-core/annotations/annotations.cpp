/*
 * Writes ink and free-text annotations into an open PDFium document and redraws the text of
 * existing callouts. A callout is laid out in shown-page points, its text is wrapped with advances
 * from a scratch-document font, and its glyphs go into the appearance as filled outlines, so the
 * output needs no font for them. Its pointer is handed on as a separate ink annotation, with its
 * points turned back into page fractions. Callers hold the PDFium lock throughout, and the first
 * refusal ends the run with annotations already added left in place.
 */
#include "pdf-core/annotations/annotations.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "base/io/whole_file.h"
#include "base/text/number_format.h"
#include "base/text/unicode.h"
#include "pdf-core/annotations/appearance_ops.h"
#include "pdf-core/annotations/default_appearance.h"
#include "pdf-core/document/pdf_date.h"
#include "pdf-core/fonts/font_scan.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/pdf/read_text.h"
#include "pdf-core/reading/reading_text.h"

namespace quorvan::core {
namespace {

// These are PDFium's own public API values, so they follow its headers and cannot be renumbered
// here.
constexpr int kSubtypeFreeText = 3;
constexpr int kSubtypeInk = 15;
constexpr int kColorTypeColor = 0;
// Without the print flag a reader may show the annotation on screen yet leave it off paper.
constexpr int kFlagPrint = 4;
constexpr int kAppearanceNormal = 0;
constexpr int kSegmentLine = 0;
constexpr int kSegmentBezier = 1;
constexpr int kSegmentMove = 2;

// The arrowhead's arms, in points. The cosine and sine belong to one angle of about 26 degrees, so
// they must change together or the arms stop being kArmLength long.
constexpr float kArmLength = 9.0f;
constexpr float kArmCos = 0.9004471f;
constexpr float kArmSin = 0.4349655f;
constexpr float kArrowWidth = 1.5f;

// The index is checked against the page count while still 64 bits wide, since narrowing a huge
// value to int first could turn it into a valid page number.
Result<pdf::Page> load_output_page(pdf::FPDF_DOCUMENT doc, std::uint64_t index, const pdf::PdfiumLock& lock) {
  const int count = pdf::api(lock).FPDF_GetPageCount(doc);
  if (count <= 0 || index >= static_cast<std::uint64_t>(count))
    return fail(pdf::core_error_pdfium(pdf::failure("PageIndexOutOfBounds")));
  pdf::Page page = pdf::load_page(doc, static_cast<int>(index), lock);
  if (!page) return fail(pdf::pdfium_refused());
  return page;
}

// The page is closed again on return; only plain geometry values leave this function.
Result<PageGeometry> output_geometry(pdf::FPDF_DOCUMENT doc, std::uint64_t index, const pdf::PdfiumLock& lock) {
  auto page = load_output_page(doc, index, lock);
  if (!page) return fail(page.error());
  return page_geometry(page->get(), lock);
}

bool set_string(pdf::FPDF_ANNOTATION a, const char* key, std::string_view utf8, const pdf::PdfiumLock& lock) {
  // PDFium reads the value up to a zero unit, which c_str() supplies. The buffer has to live until
  // the call returns, hence the named local.
  const std::u16string wide = base::encode_utf16(utf8);
  return pdf::api(lock).FPDFAnnot_SetStringValue(a, key, reinterpret_cast<pdf::FPDF_WIDESTRING>(wide.c_str())) != 0;
}

// Every string of an annotation other than "M" goes with a fresh "M".
Status write_string(pdf::FPDF_ANNOTATION a, const char* key, std::string_view utf8, const pdf::PdfiumLock& lock) {
  // Leaving "M" itself out of the rule keeps its own write from setting it twice. The date goes
  // first, so a refused date means the string is not written at all.
  if (std::string_view(key) != "M" && !set_string(a, "M", current_pdf_date(), lock)) return fail(pdf::pdfium_refused());
  if (!set_string(a, key, utf8, lock)) return fail(pdf::pdfium_refused());
  return {};
}

// Takes left, bottom, right, top but fills FS_RECTF in its own order of left, top, right, bottom.
// For (5, 8, 1, 2) the result is left 1, top 8, right 5, bottom 2.
pdf::FS_RECTF ordered_rect(float left, float bottom, float right, float top) {
  if (left > right) std::swap(left, right);
  if (bottom > top) std::swap(bottom, top);
  return {left, top, right, bottom};
}

bool finite(float v) { return std::isfinite(v); }

// Path objects not yet handed to an annotation are destroyed with the set.
using LoosePaths = std::vector<pdf::LooseObject>;

// Needs at least one point, as pts[0] is read unchecked; add_one_ink passes two or more. The new
// path belongs to the set from the moment it exists, so an early return frees it.
Status make_stroke_path(LoosePaths& paths, const std::vector<Point>& pts, const Ink& ink, std::uint8_t alpha,
                        const pdf::PdfiumLock& lock) {
  auto& api = pdf::api(lock);
  pdf::FPDF_PAGEOBJECT path = paths.emplace_back(api.FPDFPageObj_CreateNewPath(pts[0].x, pts[0].y)).get();
  if (!path) return fail(pdf::pdfium_refused());
  // Draw mode 0, 1 means no fill and a stroke.
  if (!api.FPDFPath_MoveTo(path, pts[0].x, pts[0].y) ||
      !api.FPDFPageObj_SetStrokeColor(path, ink.color[0], ink.color[1], ink.color[2], alpha) ||
      !api.FPDFPageObj_SetStrokeWidth(path, ink.width) || !api.FPDFPath_SetDrawMode(path, 0, 1))
    return fail(pdf::pdfium_refused());
  for (std::size_t i = 1; i < pts.size(); ++i)
    if (!api.FPDFPath_LineTo(path, pts[i].x, pts[i].y)) return fail(pdf::pdfium_refused());
  // With two points, closing would only retrace the same segment.
  if (ink.closed && pts.size() >= 3 && !api.FPDFPath_Close(path)) return fail(pdf::pdfium_refused());
  // Value 1 is round for both cap and join, so stroke ends and sharp turns have no square corners.
  if (!api.FPDFPageObj_SetLineCap(path, 1) || !api.FPDFPageObj_SetLineJoin(path, 1)) return fail(pdf::pdfium_refused());
  return {};
}

// Works in two stages: all points are filtered and all paths built first, and only then is the
// annotation created. A failure while building paths therefore leaves no half-made annotation on
// the page.
Status add_one_ink(pdf::FPDF_DOCUMENT doc, const Ink& ink, const pdf::PdfiumLock& lock) {
  std::vector<const Stroke*> kept;
  for (const Stroke& s : ink.strokes) {
    const auto usable =
        std::count_if(s.begin(), s.end(), [](const FractionPoint& p) { return finite(p[0]) && finite(p[1]); });
    if (usable >= 2) kept.push_back(&s);
  }
  // An ink with nothing to draw counts as done. The page is not looked up in that case, so its
  // index goes unchecked.
  if (kept.empty()) return {};

  auto geometry = output_geometry(doc, ink.page, lock);
  if (!geometry) return fail(geometry.error());

  // Points that do not land on a finite place are left out; a stroke needs two that do.
  std::vector<std::vector<Point>> strokes;
  for (const Stroke* s : kept) {
    std::vector<Point> mapped;
    for (const FractionPoint& p : *s) {
      if (!finite(p[0]) || !finite(p[1])) continue;
      const Point q = geometry->fraction_to_page(p[0], p[1]);
      // Finite fractions can still overflow once scaled to the page, so the mapped point is tested
      // again.
      if (finite(q.x) && finite(q.y)) mapped.push_back(q);
    }
    if (mapped.size() >= 2) strokes.push_back(std::move(mapped));
  }
  if (strokes.empty()) return {};

  const std::uint8_t alpha = alpha_of(ink.opacity);
  LoosePaths paths;
  for (const auto& s : strokes)
    if (auto st = make_stroke_path(paths, s, ink, alpha, lock); !st) return st;

  auto page = load_output_page(doc, ink.page, lock);
  if (!page) return fail(page.error());
  auto& api = pdf::api(lock);
  {
    pdf::Annot annot(api.FPDFPage_CreateAnnot(page->get(), kSubtypeInk));
    if (!annot) return fail(pdf::pdfium_refused());
    if (auto st = write_string(annot.get(), "CreationDate", current_pdf_date(), lock); !st) return st;

    float min_x = strokes[0][0].x, max_x = min_x, min_y = strokes[0][0].y, max_y = min_y;
    for (const auto& s : strokes)
      for (const Point& p : s) {
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
      }
    // Half the width would cover the stroke; the full width, and never less than a point, leaves a
    // margin and keeps a perfectly flat line's rectangle from being empty. Points from x 100 to
    // 200 with width 4 give 96 to 204.
    const float grow = std::max(ink.width, 1.0f);
    const pdf::FS_RECTF rect = ordered_rect(min_x - grow, min_y - grow, max_x + grow, max_y + grow);
    if (!api.FPDFAnnot_SetRect(annot.get(), &rect)) return fail(pdf::pdfium_refused());
    if (auto st = write_string(annot.get(), "M", current_pdf_date(), lock); !st) return st;
    // The colour has to be set before the paths are appended, because appending creates an
    // appearance and PDFium then refuses a colour.
    if (!api.FPDFAnnot_SetColor(annot.get(), kColorTypeColor, ink.color[0], ink.color[1], ink.color[2], alpha))
      return fail(pdf::pdfium_refused());
    // The stroke list lets readers that rebuild ink appearances (and editors) see the strokes.
    for (const auto& s : strokes) {
      std::vector<pdf::FS_POINTF> pts;
      pts.reserve(s.size());
      for (const Point& p : s) pts.push_back({p.x, p.y});
      // This call returns the new stroke's index, so zero is a success here and only a negative
      // value is a failure, unlike its neighbours.
      if (api.FPDFAnnot_AddInkStroke(annot.get(), pts.data(), pts.size()) < 0) return fail(pdf::pdfium_refused());
    }
    for (pdf::LooseObject& path : paths) {
      if (!api.FPDFAnnot_AppendObject(annot.get(), path.get())) return fail(pdf::pdfium_refused());
      // Releasing only after a successful append matters both ways: earlier, a refusal would leak
      // the path; not at all, it would be freed twice.
      path.release();  // the annotation holds it now
    }
    if (!api.FPDFAnnot_SetFlags(annot.get(), kFlagPrint)) return fail(pdf::pdfium_refused());
  }
  // FPDFAnnot_AppendObject wrote each appearance; the page's content is not regenerated.
  return {};
}

// Glyph outlines of one font, from a scratch document that lives only as long as this object, so
// nothing of the font reaches the output file.
class OutlineFont {
 public:
  // Tries the given file as a TrueType CID font, then the standard Helvetica. If even the scratch
  // document cannot be made, the font stays empty and the object still works: every advance is
  // half an em and every outline is blank.
  OutlineFont(std::span<const std::uint8_t> file, const pdf::PdfiumLock& lock) {
    auto& api = pdf::api(lock);
    doc_ = pdf::ScratchDocument(api.FPDF_CreateNewDocument());
    if (!doc_) return;
    // The size limit protects the narrowing to 32 bits in the load call.
    if (!file.empty() && file.size() <= 0xFFFFFFFFu)
      font_ = pdf::Font(api.FPDFText_LoadFont(doc_.get(), file.data(), static_cast<std::uint32_t>(file.size()), 2, 1));
    if (!font_) font_ = pdf::Font(api.FPDFText_LoadStandardFont(doc_.get(), "Helvetica"));
  }
  OutlineFont(const OutlineFont&) = delete;
  OutlineFont& operator=(const OutlineFont&) = delete;

  // Advance width in em.
  float advance(char32_t c, const pdf::PdfiumLock& lock) {
    if (auto it = advances_.find(c); it != advances_.end()) return it->second;
    float w = 0;
    if (!font_ || !pdf::api(lock).FPDFFont_GetGlyphWidth(font_.get(), static_cast<std::uint32_t>(c), 1.0f, &w) ||
        !finite(w) || w < 0)
      w = 0.5f;
    advances_.emplace(c, w);
    return w;
  }

  // Path operators of the glyph outline in em units, without the painting operator.
  const std::string& outline(char32_t c, const pdf::PdfiumLock& lock) {
    // The returned reference stays valid while more glyphs are added, since unordered_map does not
    // move its elements when it grows.
    if (auto it = outlines_.find(c); it != outlines_.end()) return it->second;
    std::string ops;
    if (font_ && !base::is_white_space(c)) ops = read_outline(c, lock);
    return outlines_.emplace(c, std::move(ops)).first->second;
  }

 private:
  // Gives the whole outline or nothing: one unreadable point or unknown segment drops the glyph,
  // as partial operators would spoil the content stream around it.
  std::string read_outline(char32_t c, const pdf::PdfiumLock& lock) {
    auto& api = pdf::api(lock);
    pdf::FPDF_GLYPHPATH glyph = api.FPDFFont_GetGlyphPath(font_.get(), static_cast<std::uint32_t>(c), 1.0f);
    if (!glyph) return {};
    const int n = api.FPDFGlyphPath_CountGlyphSegments(glyph);
    std::string ops;
    int pending_curve = 0;
    for (int i = 0; i < n; ++i) {
      pdf::FPDF_PATHSEGMENT seg = api.FPDFGlyphPath_GetGlyphPathSegment(glyph, i);
      float x = 0, y = 0;
      if (!seg || !api.FPDFPathSegment_GetPoint(seg, &x, &y) || !finite(x) || !finite(y)) return {};
      ops += base::pdf_number_fixed(x, 4) + " " + base::pdf_number_fixed(y, 4);
      switch (api.FPDFPathSegment_GetType(seg)) {
        case kSegmentMove:
          ops += " m\n";
          pending_curve = 0;
          break;
        case kSegmentLine:
          ops += " l\n";
          pending_curve = 0;
          break;
        case kSegmentBezier:
          // PDFium reports a curve as three Bezier segments in a row, one per control point. The
          // counter runs 1, 2, 0, and the "c" operator is written only at 0, after six numbers
          // have been gathered.
          pending_curve = (pending_curve + 1) % 3;
          ops += pending_curve == 0 ? " c\n" : " ";
          break;
        default:
          return {};
      }
      // A close operator between the points of a curve would split its operands, so it waits until
      // the curve is complete.
      if (api.FPDFPathSegment_GetClose(seg) && pending_curve == 0) ops += "h\n";
    }
    // A curve cut short has left numbers without an operator, so the outline is discarded.
    if (pending_curve != 0) return {};
    return ops;
  }

  pdf::ScratchDocument doc_;
  pdf::Font font_;  // closed before its document
  std::unordered_map<char32_t, float> advances_;
  std::unordered_map<char32_t, std::string> outlines_;
};

// Lines of the text broken to fit `width` points: at the last blank before the edge, or inside a word
// that is wider than the line by itself.
std::vector<std::u32string> wrap_text(const std::u32string& text, float width, float size, OutlineFont& font,
                                      const pdf::PdfiumLock& lock) {
  std::vector<std::u32string> lines;
  std::u32string line;
  float line_width = 0;
  std::size_t last_blank = std::u32string::npos;
  auto width_of = [&](const std::u32string& s) {
    float w = 0;
    for (char32_t c : s) w += font.advance(c, lock) * size;
    return w;
  };
  for (char32_t c : text) {
    if (c == U'\r') continue;
    if (c == U'\n') {
      lines.push_back(std::move(line));
      line.clear(), line_width = 0, last_blank = std::u32string::npos;
      continue;
    }
    const float w = font.advance(c, lock) * size;
    // A blank never starts a new line, so trailing blanks may hang past the edge. The test for an
    // empty line lets a character wider than the box still be placed, which keeps every line
    // moving forward.
    if (!line.empty() && line_width + w > width && !base::is_white_space(c)) {
      // With room for six equal characters, "red fox" overflows at the x: "red" is stored, the
      // blank is dropped, and "fo" opens the next line before the x joins it.
      if (last_blank != std::u32string::npos) {
        std::u32string rest = line.substr(last_blank + 1);
        line.resize(last_blank);
        lines.push_back(std::move(line));
        line = std::move(rest);
      } else {
        lines.push_back(std::move(line));
        line.clear();
      }
      line_width = width_of(line);
      // The carried-over part began after the last blank, so it holds none itself.
      last_blank = std::u32string::npos;
    }
    line.push_back(c);
    line_width += w;
    if (base::is_white_space(c)) last_blank = line.size() - 1;
  }
  // The last line is stored even when empty: empty text gives one line, and text ending in a line
  // feed gives an empty line after it.
  lines.push_back(std::move(line));
  return lines;
}

// The text size of a callout: a text box's own when it is a usable size, else the callout size.
float text_size_of(const Callout& callout) {
  const float size = callout.size_pt.value_or(kCalloutTextSize);
  return std::isfinite(size) && size >= 1.0f && size <= kLargestTextBoxSize ? size : kCalloutTextSize;
}

// The appearance of a callout's box: its outline (none for a text box) and its text, drawn upright for the
// reader. Shown coordinates are carried to page space by the page's own turn.
std::string callout_appearance(const PageGeometry& g, float px, float py, float sw, float sh, const Callout& callout,
                               OutlineFont& font, const pdf::PdfiumLock& lock) {
  std::string out = ops_shown_space(g);
  // Clips to the box, so text that is too long or too wide is cut at its edge.
  out += ops_number(px) + " " + ops_number(py) + " " + ops_number(sw) + " " + ops_number(sh) + " re W n\n";
  if (!callout.size_pt) {
    const float inset = (sw > 1 && sh > 1) ? 0.5f : 0.0f;
    out += ops_rgb(callout.color) + " RG 1 w " + ops_number(px + inset) + " " + ops_number(py + inset) + " " +
           ops_number(sw - 2 * inset) + " " + ops_number(sh - 2 * inset) + " re S\n";
  }
  out += ops_rgb(callout.color) + " rg\n";

  const float size = text_size_of(callout);
  // A box narrower than its padding still gets one text size of width, which keeps the wrapping
  // width positive.
  const float usable = std::max(sw - 2 * kCalloutPadding, size);
  const auto lines = wrap_text(base::utf8_to_u32(callout.contents), usable, size, font, lock);
  // The first baseline sits 0.8 of the text size below the padded top, leaving room for the
  // ascenders. For a box top at 150 and size 10, that is 142 less the padding.
  float baseline = py + sh - kCalloutPadding - size * 0.8f;
  for (const auto& line : lines) {
    if (baseline < py - size) break;  // below the box: clipped away in any case
    float x = px + kCalloutPadding;
    for (char32_t c : line) {
      const std::string& outline = font.outline(c, lock);
      // The matrix scales the em-sized outline to the text size and moves it to the pen position;
      // q and Q keep one glyph's matrix from affecting the next.
      if (!outline.empty())
        out += "q " + ops_number(size) + " 0 0 " + ops_number(size) + " " + ops_number(x) + " " + ops_number(baseline) +
               " cm\n" + outline + "f Q\n";
      x += font.advance(c, lock) * size;
    }
    baseline -= size * kCalloutLineHeight;
  }
  out += "Q\n";
  return out;
}

Status add_one_callout(pdf::PdfDocument& document, const Callout& callout, OutlineFont& font,
                       const pdf::PdfiumLock& lock, std::vector<ReviewMark>* done) {
  // Blank text alone means there is nothing to add, but with a tip the empty frame and its arrow
  // are still drawn.
  if (!callout.tip && is_blank(callout.contents)) return {};
  pdf::FPDF_DOCUMENT doc = document.get();
  auto geometry = output_geometry(doc, callout.page, lock);
  if (!geometry) return fail(geometry.error());
  const PageGeometry& g = *geometry;
  const float W = g.shown_width(), H = g.shown_height();
  const float px = callout.x * W, py = callout.y * H;
  float sw = callout.width * W, sh = callout.height * H;
  // NaN is tested separately because std::max(NaN, 1) would return the NaN. Zero and negative
  // sizes become 1 point.
  sw = std::isnan(sw) ? 1.0f : std::max(sw, 1.0f);
  sh = std::isnan(sh) ? 1.0f : std::max(sh, 1.0f);
  const float qx = px + sw, qy = py + sh;
  if (!finite(px) || !finite(py) || !finite(qx) || !finite(qy))
    return fail(CoreError::malformed("у выноски неверное место на странице"));

  const float ox = g.origin_x, oy = g.origin_y, uw = g.width, uh = g.height;
  pdf::FS_RECTF rect;
  // The annotation's rectangle is in unrotated page space, so the shown box is turned back. On a
  // 600 by 800 page turned 90 degrees, a box at (100, 50) sized 200 by 30 becomes x 520 to 550 and
  // y 100 to 300, its sides swapped.
  switch (g.rotation_deg) {
    case 90:
      rect = ordered_rect(ox + uw - py - sh, oy + px, ox + uw - py, oy + px + sw);
      break;
    case 180:
      rect = ordered_rect(ox + uw - px - sw, oy + uh - py - sh, ox + uw - px, oy + uh - py);
      break;
    case 270:
      rect = ordered_rect(ox + py, oy + uh - px - sw, ox + py + sh, oy + uh - px);
      break;
    default:
      rect = ordered_rect(ox + px, oy + py, ox + px + sw, oy + py + sh);
      break;
  }

  auto& api = pdf::api(lock);
  {
    auto page = load_output_page(doc, callout.page, lock);
    if (!page) return fail(page.error());
    {
      pdf::Annot annot(api.FPDFPage_CreateAnnot(page->get(), kSubtypeFreeText));
      if (!annot) return fail(pdf::pdfium_refused());
      if (auto st = write_string(annot.get(), "CreationDate", current_pdf_date(), lock); !st) return st;
      if (auto st = write_string(annot.get(), "Contents", callout.contents, lock); !st) return st;
      if (!api.FPDFAnnot_SetRect(annot.get(), &rect)) return fail(pdf::pdfium_refused());
      if (auto st = write_string(annot.get(), "M", current_pdf_date(), lock); !st) return st;
      // The colour goes in before the appearance: PDFium refuses it once an appearance exists.
      if (!api.FPDFAnnot_SetColor(annot.get(), kColorTypeColor, callout.color[0], callout.color[1], callout.color[2],
                                  255))
        return fail(pdf::pdfium_refused());
      if (callout.author && !is_blank(*callout.author))
        if (auto st = write_string(annot.get(), "T", *callout.author, lock); !st) return st;
      // redraw_callout_text later reads the colour and size back from this string, so both must
      // stay in it.
      const std::string da = ops_rgb(callout.color) + " rg /Helv " + ops_number(text_size_of(callout)) + " Tf";
      if (auto st = write_string(annot.get(), "DA", da, lock); !st) return st;
      const std::u16string ap = base::encode_utf16(callout_appearance(g, px, py, sw, sh, callout, font, lock));
      if (!api.FPDFAnnot_SetAP(annot.get(), kAppearanceNormal, reinterpret_cast<pdf::FPDF_WIDESTRING>(ap.c_str())))
        return fail(pdf::pdfium_refused());
      if (!api.FPDFAnnot_SetFlags(annot.get(), kFlagPrint)) return fail(pdf::pdfium_refused());
      if (done && callout.done) {
        // The index is the annotation's place on the page and has to be asked for while both
        // handles are open.
        const int index = api.FPDFPage_GetAnnotIndex(page->get(), annot.get());
        if (index >= 0) done->push_back({callout.page, index, callout.done_at, callout.author});
      }
    }
  }

  // The box is complete by now; each return below that reports success means a callout without an
  // arrow.
  if (!callout.tip) return {};
  const Point t{(*callout.tip)[0] * W, (*callout.tip)[1] * H};
  if (!finite(t.x) || !finite(t.y)) return {};
  // The point of the box nearest the tip. For a box spanning x 100 to 200 and y 50 to 80 with the
  // tip at (260, 65), the shaft starts at (200, 65). A tip inside the box gives the tip itself, so
  // the length is zero and no arrow is drawn.
  const Point a{std::min(qx, std::max(px, t.x)), std::min(qy, std::max(py, t.y))};
  const float dx = t.x - a.x, dy = t.y - a.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  // Written as a negated comparison so that a NaN length is turned away too, before anything is
  // divided by it.
  if (!(len >= 1.0f) || !finite(len)) return {};
  const float ux = dx / len, uy = dy / len;
  // Each arm runs back from the tip, turned to one side of the shaft. For a shaft pointing right
  // at (260, 65) the arms end near (251.9, 61.1) and (251.9, 68.9).
  const Point arm_a{t.x - kArmLength * (kArmCos * ux - kArmSin * uy), t.y - kArmLength * (kArmSin * ux + kArmCos * uy)};
  const Point arm_b{t.x - kArmLength * (kArmCos * ux + kArmSin * uy),
                    t.y - kArmLength * (-kArmSin * ux + kArmCos * uy)};

  float page_w = 0, page_h = 0;
  {
    auto page = load_output_page(doc, callout.page, lock);
    if (!page) return fail(page.error());
    page_w = api.FPDF_GetPageWidthF(page->get());
    page_h = api.FPDF_GetPageHeightF(page->get());
  }
  // add_one_ink expects fractions of the shown page, so the points are divided by the page size it
  // will scale them by.
  auto fraction = [&](Point p) { return FractionPoint{p.x / page_w, p.y / page_h}; };
  Ink arrow;
  arrow.page = callout.page;
  arrow.strokes = {{fraction(a), fraction(t)}, {fraction(arm_a), fraction(t)}, {fraction(arm_b), fraction(t)}};
  arrow.color = callout.color;
  arrow.width = kArrowWidth;
  arrow.opacity = 1.0f;
  arrow.closed = false;
  return add_one_ink(doc, arrow, lock);
}

// The colour of a default appearance's colour operator; black for one it cannot read.
Color color_of_operator(const std::string& op) {
  std::istringstream in(op);
  std::vector<float> v;
  // Reading stops at the first word that is not a number, so "1 0 0 rg" yields three values and
  // the operator's name is never looked at. The count alone selects grey, RGB or CMYK.
  for (float x; in >> x;) v.push_back(std::clamp(std::isfinite(x) ? x : 0.0f, 0.0f, 1.0f));
  auto byte = [](float x) { return static_cast<std::uint8_t>(std::lround(x * 255.0f)); };
  if (v.size() == 1) return {byte(v[0]), byte(v[0]), byte(v[0])};
  if (v.size() == 3) return {byte(v[0]), byte(v[1]), byte(v[2])};
  if (v.size() == 4) {
    // Black scales down what the other inks leave: "0 1 1 0.5 k" gives red 0.5 and no green or
    // blue, stored as 128, 0, 0.
    const float k = 1 - v[3];
    return {byte((1 - v[0]) * k), byte((1 - v[1]) * k), byte((1 - v[2]) * k)};
  }
  return {0, 0, 0};
}

// Judges by the extension alone, ignoring ASCII case; collections such as .ttc are turned down.
bool is_truetype_file(const std::string& path) {
  auto dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  return ext == "ttf" || ext == "otf";
}

}  // namespace

std::uint8_t alpha_of(float opacity) {
  // Clamping does not remove a NaN, and converting one to an integer is undefined, so it becomes
  // fully transparent here. An opacity of 0.5 gives 128.
  if (std::isnan(opacity)) return 0;
  return static_cast<std::uint8_t>(std::round(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
}

ShownMatrix shown_to_page_matrix(const PageGeometry& g) {
  // An affine map is fixed by where it sends the origin and the two unit points. The differences
  // are the matrix columns and the origin's image is the offset, in PDF's a b c d e f order.
  const Point o = g.shown_to_page(0, 0), x = g.shown_to_page(1, 0), y = g.shown_to_page(0, 1);
  return {x.x - o.x, x.y - o.y, y.x - o.x, y.y - o.y, o.x, o.y};
}

Status add_ink_annotations(pdf::PdfDocument& document, std::span<const Ink> inks, const pdf::PdfiumLock& lock) {
  for (const Ink& ink : inks)
    if (auto st = add_one_ink(document.get(), ink, lock); !st) return st;
  return {};
}

Status add_freetext_annotations(pdf::PdfDocument& document, std::span<const Callout> callouts,
                                std::span<const std::uint8_t> font_file, const pdf::PdfiumLock& lock,
                                std::vector<ReviewMark>* done) {
  if (callouts.empty()) return {};
  // One font serves all callouts, so each character's width and outline are fetched from PDFium
  // once per call.
  OutlineFont font(font_file, lock);
  for (const Callout& c : callouts)
    if (auto st = add_one_callout(document, c, font, lock, done); !st) return st;
  return {};
}

Status add_freetext_annotations(pdf::PdfDocument& document, std::span<const Callout> callouts,
                                const pdf::PdfiumLock& lock, std::vector<ReviewMark>* done) {
  const bool any_text =
      std::any_of(callouts.begin(), callouts.end(), [](const Callout& c) { return !is_blank(c.contents); });
  // The font file is looked up only when some callout has text. The string must outlive the call
  // below, which sees its bytes through a span.
  const std::string file = any_text ? callout_font_file() : std::string();
  return add_freetext_annotations(
      document, callouts,
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), lock, done);
}

Status redraw_callout_text(pdf::FPDF_PAGE page, pdf::FPDF_ANNOTATION annot, std::string_view contents,
                           const pdf::PdfiumLock& lock) {
  auto& api = pdf::api(lock);
  if (auto st = write_string(annot, "Contents", contents, lock); !st) return st;
  pdf::FS_RECTF r{};
  if (!api.FPDFAnnot_GetRect(annot, &r)) return fail(pdf::pdfium_refused());
  // The box in shown space, where callout_appearance draws.
  const PageGeometry g = page_geometry(page, lock);
  const ShownMatrix m = shown_to_page_matrix(g);
  // The matrix is inverted by hand to carry the rectangle from page space back to shown space. The
  // test below turns down a zero and a NaN determinant alike.
  const float det = m.a * m.d - m.b * m.c;
  if (!(std::fabs(det) > 0)) return fail(pdf::pdfium_refused());
  auto shown = [&](float x, float y) {
    x -= m.e, y -= m.f;
    return Point{(m.d * x - m.c * y) / det, (m.a * y - m.b * x) / det};
  };
  const Point p = shown(r.left, r.bottom), q = shown(r.right, r.top);
  // Under a turned page the rectangle's lower left corner need not be the shown box's lower left,
  // so the corners are sorted again.
  const float px = std::min(p.x, q.x), py = std::min(p.y, q.y);
  const float sw = std::max(std::fabs(q.x - p.x), 1.0f), sh = std::max(std::fabs(q.y - p.y), 1.0f);
  if (!finite(px) || !finite(py) || !finite(sw) || !finite(sh))
    return fail(CoreError::malformed("у выноски неверное место на странице"));
  // The text keeps the colour and size its default appearance gives; the callout size keeps the frame.
  const std::string da =
      pdf::read_utf16([&](unsigned char* buf, unsigned long len) {
        return api.FPDFAnnot_GetStringValue(annot, "DA", reinterpret_cast<pdf::FPDF_WCHAR*>(buf), len);
      }).value_or(std::string());
  const DefaultAppearance look = parse_default_appearance(da);
  Callout callout;
  callout.contents = std::string(contents);
  callout.color = color_of_operator(look.color);
  // A size_pt makes callout_appearance leave out the frame. The tolerance absorbs rounding in the
  // stored text, and a missing or zero size is treated as a framed callout.
  if (look.size > 0 && std::fabs(look.size - kCalloutTextSize) > 0.01) callout.size_pt = static_cast<float>(look.size);
  const std::string file = is_blank(callout.contents) ? std::string() : callout_font_file();
  OutlineFont font(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()),
                   lock);
  const std::u16string ap = base::encode_utf16(callout_appearance(g, px, py, sw, sh, callout, font, lock));
  if (!api.FPDFAnnot_SetAP(annot, kAppearanceNormal, reinterpret_cast<pdf::FPDF_WIDESTRING>(ap.c_str())))
    return fail(pdf::pdfium_refused());
  return {};
}

std::string callout_font_file() {
  static std::mutex mutex;
  static std::optional<std::string> chosen;
  std::lock_guard guard(mutex);
  if (!chosen) {
    // Stored as an empty string before the search, so a search that finds nothing is remembered
    // and the system fonts are not scanned again.
    chosen.emplace();
    const auto fonts = collect_system_fonts();
    static constexpr std::string_view kPreferred[] = {"DejaVu Sans", "Liberation Sans", "Noto Sans",
                                                      "Arial",       "PT Sans",         "FreeSans"};
    auto usable = [](const FontEntry& f) { return f.cyrillic && !f.style && is_truetype_file(f.path); };
    // The order of the family list decides, not the order of the installed fonts; any usable font
    // is taken only after every family has failed.
    for (std::string_view family : kPreferred) {
      auto it =
          std::find_if(fonts.begin(), fonts.end(), [&](const FontEntry& f) { return usable(f) && f.name == family; });
      if (it != fonts.end()) {
        *chosen = it->path;
        break;
      }
    }
    if (chosen->empty()) {
      auto it = std::find_if(fonts.begin(), fonts.end(), usable);
      if (it != fonts.end()) *chosen = it->path;
    }
  }
  if (chosen->empty()) return {};
  // Only the path is cached; the bytes are read on each call. An unreadable file gives an empty
  // string, which OutlineFont answers with Helvetica.
  return base::read_whole_file(*chosen).value_or(std::string());
}

}  // namespace quorvan::core
