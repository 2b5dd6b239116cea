/*
 * Carries out the changes of single page objects through PDFium: moving, colouring, resizing,
 * retyping and placing on a turned page. begin_page_edit has to come before the first change,
 * because it sets when content is regenerated and refuses pages that would lose objects by it.
 * Geometry goes through object_box for measuring and through chains of simple matrices for the
 * change, and after a change the page is told through after_change. A new text is read back from
 * the object before it is accepted. Failures come back as errors, several worded in Russian for
 * the user.
 */
#include "pdf-core/editing/object_edit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/text/text_format.h"
#include "base/text/unicode.h"
#include "pdf-core/editing/spaced_text.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/pdf/read_text.h"
#include "pdf-core/pdf/rect.h"
#include "pdf-core/reading/objects.h"

namespace quorvan::core {
namespace {

// Picks the Russian plural by the last digits: 1 and 21 take the first form, 2 and 24 the second,
// 5 and 11 the third. The teens are tested on the last two digits, so 112 takes the third form
// although it ends in 2.
const char* inscription_noun(std::uint64_t n) {
  if (n % 10 == 1 && n % 100 != 11) return "надпись";
  if (n % 10 >= 2 && n % 10 <= 4 && !(n % 100 >= 12 && n % 100 <= 14)) return "надписи";
  return "надписей";
}

}  // namespace

// The corners may come in any order; taking the extremes of all four keeps width and height from
// being negative, which resize_object and place_rotated count on.
Result<ObjectBox> object_box(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock) {
  if (!object) return fail(pdf::pdfium_refused());
  const int type = pdf::api(lock).FPDFPageObj_GetType(object);
  float xs[4], ys[4];
  if (type == pdf::FPDF_PAGEOBJ_TEXT || type == pdf::FPDF_PAGEOBJ_IMAGE) {
    pdf::FS_QUADPOINTSF q{};
    if (!pdf::api(lock).FPDFPageObj_GetRotatedBounds(object, &q)) return fail(pdf::pdfium_refused());
    xs[0] = q.x1, xs[1] = q.x2, xs[2] = q.x3, xs[3] = q.x4;
    ys[0] = q.y1, ys[1] = q.y2, ys[2] = q.y3, ys[3] = q.y4;
  } else {
    float l, b, r, t;
    if (!pdf::api(lock).FPDFPageObj_GetBounds(object, &l, &b, &r, &t)) return fail(pdf::pdfium_refused());
    xs[0] = l, xs[1] = r, xs[2] = r, xs[3] = l;
    ys[0] = b, ys[1] = b, ys[2] = t, ys[3] = t;
  }
  ObjectBox box{xs[0], xs[0], ys[0], ys[0]};
  for (int i = 1; i < 4; ++i) {
    box.min_x = std::min(box.min_x, xs[i]);
    box.max_x = std::max(box.max_x, xs[i]);
    box.min_y = std::min(box.min_y, ys[i]);
    box.max_y = std::max(box.max_y, ys[i]);
  }
  return box;
}

Result<ObjectBox> object_box_at(const pdf::Page& page, std::uint32_t index, const pdf::PdfiumLock& lock) {
  const int count = pdf::api(lock).FPDFPage_CountObjects(page.get());
  if (count < 0 || index >= static_cast<std::uint32_t>(count)) return fail(error_no_such_object(index));
  return object_box(pdf::api(lock).FPDFPage_GetObject(page.get(), static_cast<int>(index)), lock);
}

std::string text_object_font_name(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock) {
  pdf::FPDF_FONT font = pdf::api(lock).FPDFTextObj_GetFont(object);
  if (!font) return {};
  // The call without a buffer asks for the length alone; the second fills a buffer of that size. A
  // length of 0 or above 1 MiB gives an empty name.
  const std::size_t need = pdf::api(lock).FPDFFont_GetBaseFontName(font, nullptr, 0);
  if (need == 0 || need > (1u << 20)) return {};
  std::string name(need, '\0');
  const std::size_t got = pdf::api(lock).FPDFFont_GetBaseFontName(font, name.data(), need);
  if (got == 0 || got > need) return {};
  name.resize(got);
  while (!name.empty() && name.back() == '\0') name.pop_back();
  return base::is_valid_utf8(name) ? name : std::string();
}

// Loads a new text page on each call, so set_object_text can read back what it has just set. An
// empty string stands both for no text and for a failed read.
std::string text_object_text(pdf::FPDF_PAGE page, pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock) {
  pdf::TextPage text_page(pdf::api(lock).FPDFText_LoadPage(page));
  if (!text_page) return {};
  auto text = pdf::read_utf16([&](unsigned char* buf, unsigned long len) {
    return pdf::api(lock).FPDFTextObj_GetText(object, text_page.get(), reinterpret_cast<pdf::FPDF_WCHAR*>(buf), len);
  });
  return text.value_or(std::string());
}

// The empty name is the sign of Type3 here, so a text whose font name cannot be read, or is not
// valid UTF-8, counts as one too.
bool is_type3_text(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock) {
  return pdf::api(lock).FPDFPageObj_GetType(object) == pdf::FPDF_PAGEOBJ_TEXT &&
         text_object_font_name(object, lock).empty();
}

// Looks through the whole page before touching it, so a refused page is left as it was. If it
// holds both kinds of trouble, the Type3 message wins, as it can give a count.
Status type3_edit_guard(pdf::Page& page, const pdf::PdfiumLock& lock) {
  std::uint64_t n = 0;
  bool shading = false;
  for (int i = 0;; ++i) {
    pdf::FPDF_PAGEOBJECT obj = pdf::api(lock).FPDFPage_GetObject(page.get(), i);
    if (!obj) break;
    if (is_type3_text(obj, lock)) ++n;
    // PDFium's content generator writes no shading object (`sh`): a rebuilt page would lose it.
    shading = shading || pdf::api(lock).FPDFPageObj_GetType(obj) == pdf::FPDF_PAGEOBJ_SHADING;
  }
  if (n == 0 && shading) {
    return fail(CoreError::unsupported(
        "На этом листе есть градиентная заливка. Пересобирая лист после правки, движок PDFium такие заливки "
        "теряет, поэтому содержимое этого листа не правится. Пометки поверх листа ставить можно"));
  }
  if (n > 0) {
    return fail(CoreError::unsupported(
        base::fill("На этом листе {} {} шрифтом Type3 — своими начертаниями из CAD. Пересобирая лист после правки, "
                   "движок PDFium такие надписи теряет, поэтому содержимое этого листа не правится. Пометки поверх "
                   "листа ставить можно",
                   n, inscription_noun(n))));
  }
  // Set before the loop below touches the objects; begin_page_edit has done so already, but a
  // direct call needs it as well.
  page.set_regeneration(pdf::Regeneration::OnRequest);
  const int count = pdf::api(lock).FPDFPage_CountObjects(page.get());
  // An identity transform moves nothing, yet PDFium takes it as a change of the object, so
  // regeneration covers all the page's objects and not just the edited one.
  const pdf::FS_MATRIX identity{1, 0, 0, 1, 0, 0};
  for (int i = 0; i < count; ++i) {
    pdf::FPDF_PAGEOBJECT obj = pdf::api(lock).FPDFPage_GetObject(page.get(), i);
    if (!obj || !pdf::api(lock).FPDFPageObj_TransformF(obj, &identity)) return fail(pdf::pdfium_refused());
  }
  return {};
}

// The mode belongs to the loaded page and is set on every edit, while the guard's scan runs for
// the first edit alone.
Status begin_page_edit(pdf::Page& page, bool first_edit, const pdf::PdfiumLock& lock) {
  page.set_regeneration(pdf::Regeneration::OnRequest);
  if (first_edit) return type3_edit_guard(page, lock);
  return {};
}

// The matrix is applied on top of the object's present placement, so successive calls add up;
// resizing and turning are built from such chains.
Status transform_object(pdf::Page& page, pdf::FPDF_PAGEOBJECT object, const pdf::FS_MATRIX& m,
                        const pdf::PdfiumLock& lock) {
  if (!pdf::api(lock).FPDFPageObj_TransformF(object, &m)) return fail(pdf::pdfium_refused());
  if (!page.after_change(lock)) return fail(pdf::pdfium_refused());
  return {};
}

Status move_object(pdf::Page& page, pdf::FPDF_PAGEOBJECT object, float dx, float dy, const pdf::PdfiumLock& lock) {
  return transform_object(page, object, {1, 0, 0, 1, dx, dy}, lock);
}

Status set_object_fill(pdf::Page& page, pdf::FPDF_PAGEOBJECT object, Color c, std::uint8_t alpha,
                       const pdf::PdfiumLock& lock) {
  if (!pdf::api(lock).FPDFPageObj_SetFillColor(object, c[0], c[1], c[2], alpha)) return fail(pdf::pdfium_refused());
  if (!page.after_change(lock)) return fail(pdf::pdfium_refused());
  return {};
}

// Colour goes before width: if the width is refused, the object already has its new colour, but
// after_change has not been called.
Status set_object_stroke(pdf::Page& page, pdf::FPDF_PAGEOBJECT object, Color c, std::uint8_t alpha, float width,
                         const pdf::PdfiumLock& lock) {
  if (!pdf::api(lock).FPDFPageObj_SetStrokeColor(object, c[0], c[1], c[2], alpha)) return fail(pdf::pdfium_refused());
  if (!pdf::api(lock).FPDFPageObj_SetStrokeWidth(object, width)) return fail(pdf::pdfium_refused());
  if (!page.after_change(lock)) return fail(pdf::pdfium_refused());
  return {};
}

// Scales about the lower left corner of the box. A box from 10 to 60 across and 20 to 40 up,
// resized to 100 by 10, gets factors 2 and 0.5 and ends at 10 to 110 and 20 to 30.
Status resize_object(pdf::Page& page, pdf::FPDF_PAGEOBJECT object, float width, float height,
                     const pdf::PdfiumLock& lock) {
  auto box = object_box(object, lock);
  if (!box) return fail(box.error());
  const float w = box->width(), h = box->height();
  // A flat side, such as the height of a level line, cannot be scaled to a size, so its factor
  // stays 1 whatever was asked.
  const float sx = std::fabs(w) < FLT_EPSILON ? 1.0f : width / w;
  const float sy = std::fabs(h) < FLT_EPSILON ? 1.0f : height / h;
  // Stops zero, negative, infinite and NaN factors before the first transform.
  if (!(std::isfinite(sx) && sx > 0 && std::isfinite(sy) && sy > 0)) {
    return fail(CoreError::malformed("размер должен быть больше нуля"));
  }
  const float x0 = box->min_x, y0 = box->min_y;
  // To the origin, scale, and back: scaling in place would multiply the corner's offset as well,
  // taking x 10 to 20 at factor 2.
  for (const pdf::FS_MATRIX& m :
       {pdf::FS_MATRIX{1, 0, 0, 1, -x0, -y0}, pdf::FS_MATRIX{sx, 0, 0, sy, 0, 0}, pdf::FS_MATRIX{1, 0, 0, 1, x0, y0}}) {
    if (auto st = transform_object(page, object, m, lock); !st) return st;
  }
  return {};
}

Status set_object_text(pdf::Page& page, pdf::FPDF_PAGEOBJECT object, std::string_view text,
                       const pdf::PdfiumLock& lock) {
  // A font without a space glyph writes a code of no width for a space, which readers join to its
  // neighbours: the words go apart by positioning instead.
  if (without_white_space(text) != text && !draws_space(object, lock)) {
    if (auto st = set_spaced_text(object, text, lock); !st) return st;
  } else {
    const std::u16string wide = base::encode_utf16(text);
    if (!pdf::api(lock).FPDFText_SetText(object, reinterpret_cast<pdf::FPDF_WIDESTRING>(wide.c_str()))) {
      return fail(pdf::pdfium_refused());
    }
  }
  // White space is left out of the comparison because it may be drawn by positioning: "A B" read
  // back as "AB" still passes. Any other difference means the font could not encode the words.
  if (without_white_space(text_object_text(page.get(), object, lock)) == without_white_space(text)) {
    if (!page.after_change(lock)) return fail(pdf::pdfium_refused());
    return {};
  }
  // A refused text is never written into the content, whatever the page's regeneration mode.
  const std::string name = strip_subset_prefix(text_object_font_name(object, lock));
  const std::string who = name.empty() ? std::string("Шрифтом этой надписи") : base::fill("Шрифтом «{}»", name);
  return fail(CoreError::unsupported(
      base::fill("{} эту строку не набрать: он не знает, какими кодами писать её знаки. Наберите строку заново "
                 "другим шрифтом",
                 who)));
}

// Brings the sum into 0 to 359 even for negative turns: 0 with -90 gives 270, and 270 with 180
// gives 90.
PageGeometry turned_frame(PageGeometry frame, int turn_deg) {
  frame.rotation_deg = static_cast<std::uint16_t>(((frame.rotation_deg + turn_deg) % 360 + 360) % 360);
  return frame;
}

namespace {

// A transform of an object on `page`, or on no page when it is null.
Status transform_on(pdf::Page* page, pdf::FPDF_PAGEOBJECT object, const pdf::FS_MATRIX& m,
                    const pdf::PdfiumLock& lock) {
  // Without a page there is no content to regenerate, so the object alone is changed.
  if (page) return transform_object(*page, object, m, lock);
  if (!pdf::api(lock).FPDFPageObj_TransformF(object, &m)) return fail(pdf::pdfium_refused());
  return {};
}

}  // namespace

// Sets the object upright on the page as shown, with the lower left corner of its box at x, y of
// that view. It is turned about its own centre first and moved afterwards.
Status place_rotated(pdf::Page* page, const PageGeometry& frame, pdf::FPDF_PAGEOBJECT object, float x, float y,
                     const pdf::PdfiumLock& lock) {
  const int r = frame.rotation_deg;
  if (r != 0) {
    auto box = object_box(object, lock);
    if (!box) return fail(box.error());
    const float cx = (box->min_x + box->max_x) * 0.5f, cy = (box->min_y + box->max_y) * 0.5f;
    constexpr float kRadiansPerDegree = static_cast<float>(std::numbers::pi / 180.0);
    const float theta = static_cast<float>(r) * kRadiansPerDegree;
    const float c = std::cos(theta), s = std::sin(theta);
    // A page's rotation is clockwise and this matrix turns counterclockwise by the same angle, so
    // the two cancel out in the view.
    for (const pdf::FS_MATRIX& m : {pdf::FS_MATRIX{1, 0, 0, 1, -cx, -cy}, pdf::FS_MATRIX{c, s, -s, c, 0, 0},
                                    pdf::FS_MATRIX{1, 0, 0, 1, cx, cy}}) {
      if (auto st = transform_on(page, object, m, lock); !st) return st;
    }
  }
  // Measured again because the turn changed the box: at 90 degrees its width and height swap.
  auto box = object_box(object, lock);
  if (!box) return fail(box.error());
  const float W = box->width(), H = box->height();
  const float ox = frame.origin_x, oy = frame.origin_y, pw = frame.width, ph = frame.height;
  float X, Y;
  // Finds the box's lower left corner in page space. For a turn of 90 on a 600 by 800 page with
  // origin 0, x 50, y 100 and a turned box 20 wide and 80 high, X is 600 - 100 - 20 = 480 and Y is
  // 50.
  switch (r) {
    case 90:
      X = ox + pw - y - W, Y = oy + x;
      break;
    case 180:
      X = ox + pw - x - W, Y = oy + ph - y - H;
      break;
    case 270:
      X = ox + y, Y = oy + ph - x - H;
      break;
    default:
      X = ox + x, Y = oy + y;
      break;
  }
  // The move is the target corner less the present one: from 200, 300 to 480, 50 it is 280 and
  // -250.
  return transform_on(page, object, {1, 0, 0, 1, std::min(X + W, X) - box->min_x, std::min(Y + H, Y) - box->min_y},
                      lock);
}

Status place_rotated(pdf::Page& page, const PageGeometry& frame, pdf::FPDF_PAGEOBJECT object, float x, float y,
                     const pdf::PdfiumLock& lock) {
  return place_rotated(&page, frame, object, x, y, lock);
}

CoreError error_not_text_object() {
  return CoreError::malformed("менять содержимое можно только у текстового объекта");
}

CoreError error_no_such_object(std::uint32_t index) {
  return CoreError::malformed(base::fill("на странице нет объекта {}", index));
}

CoreError error_retype_not_text() { return CoreError::malformed("набрать заново можно только текстовый объект"); }

// Goes by code points, not bytes, so a white space of several bytes is dropped whole.
std::string without_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : base::utf8_to_u32(text)) {
    if (!base::is_white_space(c)) base::append_utf8(out, c);
  }
  return out;
}

}  // namespace quorvan::core
