/*
 * Draws a page, or a region of it at a given scale, straight into the byte string that becomes the
 * answer. render_page_bitmap looks first for a live view of the page, then in the cache, and loads
 * the page only when both have none. layout_for turns the target into pixel sizes and positions,
 * check_size refuses what is too large before memory is taken, and draw paints background, page
 * and form fields in that order. All of this runs under PDFIUM_LOCK, and the cache is touched with
 * its own mutex held as well.
 */
#include "pdf-core/reading/render.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/text/text_format.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/editing/live_content.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/reading/hidden_annots.h"
#include "pdf-core/reading/ink_rects.h"
#include "pdf-core/reading/render_buffers.h"

namespace quorvan::core {
namespace {

// The bitmap is made as BGRA; the reversed byte order has PDFium write R, G, B, A, as the answer
// needs.
constexpr int kRenderFlags = pdf::FPDF_ANNOT | pdf::FPDF_REVERSE_BYTE_ORDER;

std::uint32_t clamp_side(std::uint32_t v, std::uint32_t max) { return std::clamp<std::uint32_t>(v, 1, max); }

void put_le32(char* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// What to draw: the bitmap's size, and where the page lands in it at what size.
struct Layout {
  std::int32_t bitmap_w = 0, bitmap_h = 0;
  std::int32_t page_x = 0, page_y = 0, page_w = 0, page_h = 0;
};

Layout layout_for(const RenderTarget& target, float w, float h) {
  Layout l;
  if (const auto* t = std::get_if<WidthTarget>(&target)) {
    float W = static_cast<float>(clamp_side(t->width, kMaxRenderSide));
    // A page of 600 x 800 units asked 1200 pixels wide has s = 2 and becomes 1200 x 1600.
    float s = W / w;
    l.page_w = l.bitmap_w = saturating_round(w * s);
    l.page_h = l.bitmap_h = saturating_round(h * s);
  } else {
    const auto& r = std::get<RegionTarget>(target);
    l.bitmap_w = static_cast<std::int32_t>(clamp_side(r.width, kMaxRenderSide));
    l.bitmap_h = static_cast<std::int32_t>(clamp_side(r.height, kMaxRenderSide));
    float s = static_cast<float>(clamp_side(r.full_width, kMaxFullWidth)) / w;
    // The page moves opposite to the region: x = 300 puts the page's left edge at -300. INT32_MIN
    // has no positive counterpart in 32 bits, so INT32_MAX stands in for it.
    l.page_x = r.x == INT32_MIN ? INT32_MAX : -r.x;
    l.page_y = r.y == INT32_MIN ? INT32_MAX : -r.y;
    l.page_w = saturating_round(w * s);
    l.page_h = saturating_round(h * s);
  }
  return l;
}

Status check_size(const Layout& l) {
  std::uint64_t pixels = 0;
  bool overflow = __builtin_mul_overflow(static_cast<std::uint64_t>(std::max(l.bitmap_w, 0)),
                                         static_cast<std::uint64_t>(std::max(l.bitmap_h, 0)), &pixels);
  // 16384 x 8192 is 134,217,728 pixels, just allowed; a page 128 pixels wide reaches the same
  // count at the greatest height, 1,048,576.
  if (overflow || l.bitmap_h > static_cast<std::int32_t>(kMaxRenderHeight) || pixels > kMaxRenderPixels) {
    return fail(CoreError::unsupported(
        base::fill("страница слишком велика для отрисовки: {} × {} пикселей", l.bitmap_w, l.bitmap_h)));
  }
  return {};
}

// `with_form`: the document's form draws its fields into the page (a page of another document has none).
Result<RenderedBitmap> draw(OwnedDocument& doc, pdf::Page& page, const RenderTarget& target,
                            std::span<const std::uint32_t> hidden, const pdf::PdfiumLock& lock,
                            bool with_form = true) {
  float w = pdf::api(lock).FPDF_GetPageWidthF(page.get());
  float h = pdf::api(lock).FPDF_GetPageHeightF(page.get());
  Layout l = layout_for(target, w, h);
  if (auto st = check_size(l); !st) return fail(st.error());
  // PDFium draws straight into the answer, past its 8-byte header: no second buffer, no copy. The answer's
  // memory is an earlier render's of the same size where one was given back.
  RenderedBitmap out;
  out.width = static_cast<std::uint32_t>(l.bitmap_w);
  out.height = static_cast<std::uint32_t>(l.bitmap_h);
  const std::size_t row = std::size_t{out.width} * 4;
  // The bytes may hold an earlier picture, so the header, the surroundings and the page area are
  // written over below.
  out.bytes = render_buffers().take(8 + row * out.height);
  put_le32(out.bytes.data(), out.width);
  put_le32(out.bytes.data() + 4, out.height);
  pdf::Bitmap bitmap(pdf::api(lock).FPDFBitmap_CreateEx(l.bitmap_w, l.bitmap_h, pdf::FPDFBitmap_BGRA,
                                                        out.bytes.data() + 8, static_cast<int>(row)));
  if (!bitmap) return fail(pdf::pdfium_refused());
  // The buffer starts uncleared: what lies outside the page gets the target's outside colour.
  if (l.page_x > 0 || l.page_y > 0 || std::int64_t{l.page_x} + l.page_w < l.bitmap_w ||
      std::int64_t{l.page_y} + l.page_h < l.bitmap_h) {
    const auto* region = std::get_if<RegionTarget>(&target);
    pdf::api(lock).FPDFBitmap_FillRect(bitmap.get(), 0, 0, l.bitmap_w, l.bitmap_h, region ? region->outside : 0);
  }
  // Opaque white is the paper: PDFium draws the page's content over whatever the bitmap already
  // holds.
  pdf::api(lock).FPDFBitmap_FillRect(bitmap.get(), l.page_x, l.page_y, l.page_w, l.page_h, 0xFFFFFFFF);
  // Lives until draw returns, so it spans both the page drawing and the form drawing.
  const HiddenAnnots left_out(page.get(), hidden, lock);
  pdf::api(lock).FPDF_RenderPageBitmap(bitmap.get(), page.get(), l.page_x, l.page_y, l.page_w, l.page_h, 0,
                                       kRenderFlags);
  if (pdf::FPDF_FORMHANDLE form = with_form ? doc.document.form() : nullptr) {
    pdf::api(lock).FPDF_FFLDraw(form, bitmap.get(), page.get(), l.page_x, l.page_y, l.page_w, l.page_h, 0,
                                kRenderFlags);
  }
  return out;
}

}  // namespace

std::int32_t saturating_round(float v) {
  // A page of width 0 would end here: its scale is infinite, and 0 times infinity is not a number.
  if (std::isnan(v)) return 0;
  float r = std::round(v);
  // As a float, 2147483647 is rounded up to 2147483648, so >= catches what the cast could not
  // hold; the next float below is 2147483520.
  if (r >= 2147483647.0f) return INT32_MAX;
  if (r <= -2147483648.0f) return INT32_MIN;
  return static_cast<std::int32_t>(r);
}

Result<RenderedBitmap> render_page_bitmap(OwnedDocument& doc, std::uint32_t index, const RenderTarget& target,
                                          std::span<const std::uint32_t> hidden) {
  pdf::PdfiumLock lock;
  // A page with live edits kept in its content is drawn from that content.
  if (pdf::Page* view = live_view_page(doc, index, lock)) return draw(doc, *view, target, hidden, lock, false);
  std::lock_guard cache_lock(doc.page_cache_mutex);
  auto& cache = doc.page_cache;
  std::optional<CachedPage> entry;
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (static_cast<std::int64_t>(it->index) == static_cast<std::int64_t>(index)) {
      // Taken out here and put back at the front below, so the page dropped from a full cache is
      // the one used longest ago.
      entry.emplace(std::move(*it));
      cache.erase(it);
      break;
    }
  }
  if (!entry) {
    auto n = static_cast<std::uint32_t>(doc.document.page_count(lock));
    if (index >= n) return fail(CoreError::no_such_page(index, n));
    pdf::Page page = pdf::load_page(doc.document.get(), static_cast<int>(index), lock);
    if (!page) return fail(core_error_from_pdfium(pdf::unknown_failure()));
    // Done on loading only, not again for a page found in the cache.
    fit_ink_rects(page.get(), lock);
    entry.emplace(CachedPage{static_cast<int>(index), std::move(page)});
  }
  auto result = draw(doc, entry->page, target, hidden, lock);
  // A page that was obtained always ends at the front of the cache, also when drawing failed.
  cache.insert(cache.begin(), std::move(*entry));
  while (cache.size() > kPageCacheSize) cache.pop_back();
  return result;
}

}  // namespace quorvan::core
