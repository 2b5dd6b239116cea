#include "pdf-core/editing/crop_numbering.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/text/text_format.h"
#include "base/text/unicode.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/editing/object_edit.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/pdf/rect.h"

namespace quorvan::core {
namespace {

// Wide enough for start + a 64-bit page distance without wrapping.
__extension__ using Wide = unsigned __int128;

std::string decimal(Wide v) {
  std::string out;
  do {
    out.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  std::reverse(out.begin(), out.end());
  return out;
}

void replace_all(std::string& s, std::string_view what, std::string_view with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) {
    s.replace(at, what.size(), with);
  }
}

// The label's codes in Helvetica's WinAnsi encoding; none for a character it lacks.
std::optional<std::string> win_ansi_codes(std::u16string_view text) {
  // 0x80 .. 0x9F of WinAnsi, 0 where it has nothing.
  static constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  for (char16_t u : text) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    const auto* at = std::find(std::begin(kHigh), std::end(kHigh), u);
    if (u == 0 || at == std::end(kHigh)) return std::nullopt;
    out.push_back(static_cast<char>(0x80 + (at - std::begin(kHigh))));
  }
  return out;
}

std::uint32_t clamp_u32(std::uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(v); }

}  // namespace

std::string page_number_label(std::string_view format, std::uint32_t start, std::uint64_t from, std::uint64_t to,
                              std::uint64_t i) {
  const Wide n = static_cast<Wide>(start) + (i - from);
  const Wide total = static_cast<Wide>(start) + (to - from);
  std::string label(format);
  replace_all(label, "{n}", decimal(n));
  replace_all(label, "{всего}", decimal(total));
  return label;
}

Status number_pages(pdf::PdfDocument& document, const Numbering& numbering, std::uint64_t page_count,
                    const pdf::PdfiumLock& lock, PageOverlays* overlays, const PageFrames* frames) {
  const float size = numbering.size_pt, m = numbering.margin_pt;
  if (!(size > 0)) return fail(CoreError::malformed("кегль номера должен быть больше нуля"));
  // Infinity passes every comparison above and would place the number nowhere.
  if (!std::isfinite(size)) return fail(CoreError::malformed("кегль номера должен быть конечным числом"));
  if (!std::isfinite(m)) return fail(CoreError::malformed("отступ номера должен быть конечным числом"));

  pdf::FPDF_FONT font = pdf::api(lock).FPDFText_LoadStandardFont(document.get(), "Helvetica");
  if (font) document.hold_font(font);
  // Helvetica reads each character alike wherever it stands: a label of characters read back before needs no
  // text page of its own (reading one back is most of a page's numbering).
  std::u16string checked;

  for (std::uint64_t i = numbering.from; i <= numbering.to && i < page_count; ++i) {
    const std::string label = page_number_label(numbering.format, numbering.start, numbering.from, numbering.to, i);
    if (label.empty()) continue;

    if (!font) return fail(pdf::pdfium_refused());
    pdf::LooseObject text(pdf::api(lock).FPDFPageObj_CreateTextObj(document.get(), font, size));
    if (!text.get()) return fail(pdf::pdfium_refused());
    const std::u16string wide = base::encode_utf16(label);
    if (!pdf::api(lock).FPDFText_SetText(text.get(), reinterpret_cast<pdf::FPDF_WIDESTRING>(wide.c_str()))) {
      return fail(pdf::pdfium_refused());
    }
    const auto& c = numbering.color;
    if (!pdf::api(lock).FPDFPageObj_SetFillColor(text.get(), c[0], c[1], c[2], 255)) return fail(pdf::pdfium_refused());

    const bool known_chars =
        std::all_of(wide.begin(), wide.end(), [&](char16_t ch) { return checked.find(ch) != std::u16string::npos; });
    const std::optional<PageGeometry>* known_frame = frames && i < frames->size() ? &(*frames)[i] : nullptr;
    // Only measured and placed for the save to draw, on a page whose frame is known: no page is loaded.
    const bool pageless = overlays && known_chars && known_frame && known_frame->has_value();
    pdf::Page page;
    PageGeometry frame;
    pdf::FPDF_PAGEOBJECT number = nullptr;
    if (pageless) {
      frame = **known_frame;
      number = text.release();
    } else {
      page = pdf::load_page_at(document.get(), i, lock);
      if (!page) return fail(CoreError::no_such_page(clamp_u32(i), clamp_u32(page_count)));
      // Written once, below, after the number stands where it belongs.
      page.set_regeneration(pdf::Regeneration::OnRequest);
      // A page loaded only to read its label back keeps the frame it was given: a crop left to the save is
      // not in PDFium's page.
      frame = known_frame && known_frame->has_value() ? **known_frame : page_geometry(page.get(), lock);

      pdf::api(lock).FPDFPage_InsertObject(page.get(), text.release());
      const int count = pdf::api(lock).FPDFPage_CountObjects(page.get());
      number = count > 0 ? pdf::api(lock).FPDFPage_GetObject(page.get(), count - 1) : nullptr;
      if (!number) return fail(pdf::pdfium_refused());
    }
    // The number leaves with the loop's turn unless it stays on its page.
    pdf::LooseObject loose(pageless ? number : nullptr);

    // Helvetica knows only the Latin codes; anything else would print as stray letters.
    if (!known_chars) {
      if (without_white_space(text_object_text(page.get(), number, lock)) != without_white_space(label)) {
        return fail(CoreError::unsupported(base::fill(
            "Номер страницы «{}» не набрать стандартным шрифтом Helvetica: в нём нет таких знаков. Оставьте в "
            "образце номера латинские буквы, цифры и знаки препинания",
            label)));
      }
      checked.append(wide);
    }

    auto box = object_box(number, lock);
    if (!box) return fail(box.error());
    const float tw = box->width(), th = box->height();
    const float sw = frame.shown_width(), sh = frame.shown_height();
    float x = m, y = m;
    switch (numbering.place) {
      case NumberPlace::TopLeft:
        x = m, y = sh - m - th;
        break;
      case NumberPlace::TopCenter:
        x = (sw - tw) * 0.5f, y = sh - m - th;
        break;
      case NumberPlace::TopRight:
        x = sw - m - tw, y = sh - m - th;
        break;
      case NumberPlace::BottomLeft:
        x = m, y = m;
        break;
      case NumberPlace::BottomCenter:
        x = (sw - tw) * 0.5f, y = m;
        break;
      case NumberPlace::BottomRight:
        x = sw - m - tw, y = m;
        break;
    }
    if (auto st = place_rotated(pageless ? nullptr : &page, frame, number, x, y, lock); !st) return st;
    if (overlays) {
      // The number only measured and placed here: the save draws it, and the page is never regenerated.
      pdf::FS_MATRIX tm{};
      if (!pdf::api(lock).FPDFPageObj_GetMatrix(number, &tm)) return fail(pdf::pdfium_refused());
      auto codes = win_ansi_codes(wide);
      if (!codes) return fail(pdf::pdfium_refused());
      overlays->texts.push_back({i, std::move(*codes), size, c, tm});
      if (pageless) continue;
      if (!pdf::api(lock).FPDFPage_RemoveObject(page.get(), number)) return fail(pdf::pdfium_refused());
      pdf::LooseObject gone(number);
      continue;
    }
    if (!page.generate_content(lock)) return fail(pdf::pdfium_refused());
  }
  return {};
}

namespace {

// The page's box `base` (unturned page space) less the crop's margins, each edge taking the margin of the edge
// the reader sees there on a page turned by `quarters`.
Result<pdf::Rect> cropped_box(const pdf::Rect& base, int quarters, const Crop& crop) {
  float ml = crop.left, mb = crop.bottom, mr = crop.right, mt = crop.top;
  switch (quarters) {
    case 1:
      ml = crop.top, mb = crop.left, mr = crop.bottom, mt = crop.right;
      break;
    case 2:
      ml = crop.right, mb = crop.top, mr = crop.left, mt = crop.bottom;
      break;
    case 3:
      ml = crop.bottom, mb = crop.right, mr = crop.top, mt = crop.left;
      break;
    default:
      break;
  }
  const float w = base.right - base.left, h = base.top - base.bottom;
  const float nl = base.left + ml * w, nb = base.bottom + mb * h;
  const float nr = base.right - mr * w, nt = base.top - mt * h;
  if (!(std::isfinite(nl) && std::isfinite(nb) && std::isfinite(nr) && std::isfinite(nt))) {
    return fail(CoreError::malformed("поля обрезки должны быть конечными числами"));
  }
  if (nr - nl < 1.0f || nt - nb < 1.0f) {
    return fail(CoreError::malformed("поля обрезки больше самого листа: от страницы ничего не осталось бы"));
  }
  return pdf::normalized(nl, nb, nr, nt);
}

}  // namespace

Status crop_pages(pdf::PdfDocument& document, const Crop& crop, std::uint64_t page_count, const pdf::PdfiumLock& lock,
                  PageFrames* frames, PageOverlays* overlays) {
  const float left = crop.left, right = crop.right, top = crop.top, bottom = crop.bottom;
  // Not a number slips past every size test below and would land in the file.
  if (!(std::isfinite(left) && std::isfinite(right) && std::isfinite(top) && std::isfinite(bottom))) {
    return fail(CoreError::malformed("поля обрезки должны быть конечными числами"));
  }
  if (!crop.by_content && !(left > 0 || right > 0 || top > 0 || bottom > 0)) return {};

  for (std::uint64_t i = crop.from; i <= crop.to && i < page_count; ++i) {
    // A page whose frame is known is cropped from it, and its box left for the save to set.
    const bool known = overlays && frames && !crop.by_content && i < frames->size() && (*frames)[i].has_value();
    if (known) {
      const PageGeometry& g = *(*frames)[i];
      const pdf::Rect base{g.origin_x, g.origin_y, g.origin_x + g.width, g.origin_y + g.height};
      auto box = cropped_box(base, g.rotation_deg / 90, crop);
      if (!box) return fail(box.error());
      overlays->crops.push_back({i, box->left, box->bottom, box->right, box->top});
      (*frames)[i] =
          PageGeometry{box->left, box->bottom, box->right - box->left, box->top - box->bottom, g.rotation_deg};
      continue;
    }
    pdf::Page page = pdf::load_page_at(document.get(), i, lock);
    if (!page) return fail(CoreError::no_such_page(clamp_u32(i), clamp_u32(page_count)));

    // A box the page inherits from its tree counts as its own.
    const auto box = visible_box(page.get(), lock);
    if (!box) return fail(pdf::pdfium_refused());
    pdf::Rect base = pdf::normalized(box->left, box->bottom, box->right, box->top);

    if (crop.by_content) {
      std::optional<pdf::Rect> content;
      for (int k = 0;; ++k) {
        pdf::FPDF_PAGEOBJECT obj = pdf::api(lock).FPDFPage_GetObject(page.get(), k);
        if (!obj) break;
        auto box = object_box(obj, lock);
        if (!box || !(box->width() > 0 && box->height() > 0)) continue;
        if (!content) {
          content = pdf::Rect{box->min_x, box->min_y, box->max_x, box->max_y};
        } else {
          content->left = std::min(content->left, box->min_x);
          content->bottom = std::min(content->bottom, box->min_y);
          content->right = std::max(content->right, box->max_x);
          content->top = std::max(content->top, box->max_y);
        }
      }
      if (content) {
        base = pdf::normalized(std::max(content->left, base.left), std::max(content->bottom, base.bottom),
                               std::min(content->right, base.right), std::min(content->top, base.top));
      }
    }

    auto cut = cropped_box(base, pdf::api(lock).FPDFPage_GetRotation(page.get()), crop);
    if (!cut) return fail(cut.error());
    pdf::api(lock).FPDFPage_SetCropBox(page.get(), cut->left, cut->bottom, cut->right, cut->top);
    if (frames) {
      if (frames->size() < page_count) frames->resize(page_count);
      (*frames)[i] = page_geometry(page.get(), lock);
    }
  }
  return {};
}

Status set_crop_boxes(pdf::PdfDocument& document, const std::vector<OverlayCrop>& crops, const pdf::PdfiumLock& lock) {
  const auto count = static_cast<std::uint64_t>(std::max(document.page_count(lock), 0));
  for (const OverlayCrop& c : crops) {
    pdf::Page page = pdf::load_page_at(document.get(), c.page, lock);
    if (!page) return fail(CoreError::no_such_page(clamp_u32(c.page), clamp_u32(count)));
    pdf::api(lock).FPDFPage_SetCropBox(page.get(), c.left, c.bottom, c.right, c.top);
  }
  return {};
}

}  // namespace quorvan::core
