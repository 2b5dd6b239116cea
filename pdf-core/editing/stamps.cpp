/*
 * Builds PDFium image objects from RGBA pixels and places signature stamps with them.
 * place_signature_image checks the numbers, takes the page's frame, and works out the stamp's size
 * and a matrix in page space. From there it either records a placement for the overlay and leaves
 * the page alone, or makes the image object, moves it by that matrix, inserts it and regenerates
 * the page's content. Both ways start from an image that fills the unit square, so the size in
 * points has to enter the matrix exactly once.
 */
#include "pdf-core/editing/stamps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>

#include "pdf-core/document/page_geometry.h"
#include "pdf-core/pdf/handles.h"

namespace quorvan::core {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

std::unexpected<pdf::PdfFailure> unknown() { return std::unexpected(pdf::unknown_failure()); }

// width x 4 x height, none when it does not fit in 64 bits.
std::optional<std::uint64_t> rgba_size(std::uint64_t width, std::uint64_t height) {
  // Both products are checked, as a wrapped one could match a short buffer; 100 x 50 gives 400 a
  // row and 20000 in all.
  std::uint64_t row = 0, all = 0;
  if (__builtin_mul_overflow(width, std::uint64_t{4}, &row) || __builtin_mul_overflow(row, height, &all)) {
    return std::nullopt;
  }
  return all;
}

bool transform(pdf::FPDF_PAGEOBJECT o, float a, float b, float c, float d, float e, float f,
               const pdf::PdfiumLock& lock) {
  // The matrix is applied on top of the one the object already has, so successive calls add up.
  const pdf::FS_MATRIX m{a, b, c, d, e, f};
  return pdf::api(lock).FPDFPageObj_TransformF(o, &m) != 0;
}

}  // namespace

std::expected<pdf::FPDF_PAGEOBJECT, pdf::PdfFailure> image_object_from_rgba(pdf::FPDF_DOCUMENT document,
                                                                            const RgbaPixels& pixels, float width_pt,
                                                                            float height_pt,
                                                                            const pdf::PdfiumLock& lock) {
  // The bitmap call takes signed sides, and a larger value would turn negative in the cast.
  if (pixels.width > static_cast<std::uint32_t>(INT_MAX) || pixels.height > static_cast<std::uint32_t>(INT_MAX)) {
    return std::unexpected(
        pdf::failure("ImageTooLarge", {std::to_string(pixels.width), std::to_string(pixels.height)}));
  }
  if (!std::isfinite(width_pt) || !std::isfinite(height_pt)) {
    return std::unexpected(pdf::failure("ImageSizeNotFinite"));
  }
  // Held by an owner until the release at the end, so that each early return destroys the object.
  pdf::LooseObject object(pdf::api(lock).FPDFPageObj_NewImageObj(document));
  if (!object) return unknown();
  pdf::Bitmap bitmap(pdf::api(lock).FPDFBitmap_CreateEx(static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                                                        pdf::FPDFBitmap_BGRA, nullptr, 0));
  if (!bitmap) return unknown();

  const int stride = pdf::api(lock).FPDFBitmap_GetStride(bitmap.get());
  auto* buffer = static_cast<std::uint8_t*>(pdf::api(lock).FPDFBitmap_GetBuffer(bitmap.get()));
  const auto expected = rgba_size(pixels.width, pixels.height);
  std::uint64_t buffer_size = 0;
  // The copy below runs through both buffers with one index, so the bitmap may have no row
  // padding: 3 x 2 pixels need 24 bytes and a stride of 12.
  if (!buffer || stride < 0 || !expected || *expected != pixels.rgba.size() ||
      __builtin_mul_overflow(static_cast<std::uint64_t>(stride), std::uint64_t{pixels.height}, &buffer_size) ||
      buffer_size != *expected) {
    return unknown();
  }
  const std::uint8_t* src = pixels.rgba.data();
  for (std::size_t i = 0, n = pixels.rgba.size(); i < n; i += 4) {
    // PDFium's bitmap is B, G, R, A, so red and blue change places: 10, 20, 30, 255 becomes 30,
    // 20, 10, 255.
    buffer[i] = src[i + 2];
    buffer[i + 1] = src[i + 1];
    buffer[i + 2] = src[i];
    buffer[i + 3] = src[i + 3];
  }
  if (!pdf::api(lock).FPDFImageObj_SetBitmap(nullptr, 0, object.get(), bitmap.get())) return unknown();
  bitmap.reset();
  // An image object is drawn in the unit square, so this scale alone gives its size in points with
  // the corner at the origin.
  if (!transform(object.get(), width_pt, 0, 0, height_pt, 0, 0, lock)) return unknown();
  return object.release();
}

std::vector<std::uint8_t> with_opacity(std::span<const std::uint8_t> rgba, float opacity) {
  std::vector<std::uint8_t> out(rgba.begin(), rgba.end());
  // Clamping would let a value that is not a number through to the cast below, where it has no
  // defined result.
  const float o = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
  if (o >= 1.0f) return out;
  for (std::size_t i = 3; i < out.size(); i += 4) {
    // An alpha of 255 at opacity 0.5 is 127.5 and becomes 128.
    const float a = std::round(static_cast<float>(out[i]) * o);
    out[i] = static_cast<std::uint8_t>(std::clamp(a, 0.0f, 255.0f));
  }
  return out;
}

Status place_signature_image(pdf::PdfDocument& document, const Stamp& stamp, const RgbaPixels& image,
                             const pdf::PdfiumLock& lock, const StampOverlay* overlay) {
  // A value that is not a number would reach the file as the image's matrix.
  const auto not_finite = [] {
    return fail(CoreError::malformed("положение или размер подписи заданы не конечными числами"));
  };
  // The opacity is left out because with_opacity gives every value of it a meaning.
  if (!(std::isfinite(stamp.x) && std::isfinite(stamp.y) && std::isfinite(stamp.width) &&
        std::isfinite(stamp.rotation_deg))) {
    return not_finite();
  }
  // Surplus bytes pass here, but image_object_from_rgba wants the exact count when the object is
  // made.
  const auto need = rgba_size(image.width, image.height);
  if (!need || *need > image.rgba.size()) return fail(CoreError::malformed("повреждённое изображение подписи"));

  const PageFrames* frames = overlay ? overlay->frames : nullptr;
  // Without an overlay this is false, so the page is loaded whenever the insertion at the end
  // needs it. With an overlay, a page is loaded only to measure it.
  const bool known = frames && stamp.page < frames->size() && (*frames)[stamp.page].has_value();
  pdf::Page page;
  if (!known) {
    page = pdf::load_page_at(document.get(), stamp.page, lock);
    if (!page) return fail(pdf::core_error_from_pdfium(pdf::unknown_failure()));
    page.set_regeneration(pdf::Regeneration::OnRequest);
  }
  const PageGeometry frame = known ? *(*frames)[stamp.page] : page_geometry(page.get(), lock);
  const float sw = frame.shown_width(), sh = frame.shown_height();

  // On a page shown 600 wide, a width of 0.25 gives 150 points, and a 400 x 100 picture is then
  // 37.5 high.
  const float tw = std::max(sw * stamp.width, 1.0f);
  const float th = tw * (static_cast<float>(image.height) / std::max(static_cast<float>(image.width), 1.0f));
  // Finite inputs can still overflow in these products.
  if (!std::isfinite(tw) || !std::isfinite(th)) return not_finite();

  // The page is shown turned by r: turning the object by rotationDeg - r in page space shows it turned by
  // rotationDeg to the reader.
  pdf::FS_MATRIX placed{1, 0, 0, 1, 0, 0};
  const float a = stamp.rotation_deg - static_cast<float>(frame.rotation_deg);
  if (std::fabs(a) > 1.1920929e-7f) {
    // The matrix turns anticlockwise for a positive angle and the stamp's angle is clockwise,
    // hence the minus: at 90 the point (1, 0) goes to (0, -1). The shifts around the turn keep the
    // box's centre at (tw/2, th/2), which the last move relies on.
    const float t = -a * kPi / 180.0f;
    const float c = std::cos(t), s = std::sin(t);
    placed = then(then(pdf::FS_MATRIX{1, 0, 0, 1, -tw / 2, -th / 2}, pdf::FS_MATRIX{c, s, -s, c, 0, 0}),
                  pdf::FS_MATRIX{1, 0, 0, 1, tw / 2, th / 2});
  }
  // This is x * sw + tw / 2: with x 0.1, a page 600 wide and a stamp 150 wide, 60 + 75 = 135.
  const float cx = (stamp.x + (tw / 2) / std::max(sw, 1.0f)) * sw;
  const float cy = (stamp.y + (th / 2) / std::max(sh, 1.0f)) * sh;
  // The centre is carried to page space rather than the corner, since on a turned page the
  // lower-left corner becomes another one while the centre stays the centre.
  const Point centre = frame.shown_to_page(cx, cy);
  placed = then(placed, pdf::FS_MATRIX{1, 0, 0, 1, centre.x - tw / 2, centre.y - th / 2});

  // The recorded matrix includes the scale to tw x th, which on the other road
  // image_object_from_rgba has already given the object.
  if (overlay) {
    overlay->overlays->placements.push_back(
        {stamp.page, overlay->picture, then(pdf::FS_MATRIX{tw, 0, 0, th, 0, 0}, placed)});
    return {};
  }

  const std::vector<std::uint8_t> pixels = with_opacity(image.rgba, stamp.opacity);
  auto made = image_object_from_rgba(document.get(), {pixels, image.width, image.height}, tw, th, lock);
  if (!made) return fail(pdf::core_error_from_pdfium(made.error()));
  pdf::LooseObject object(*made);
  if (!transform(object.get(), placed.a, placed.b, placed.c, placed.d, placed.e, placed.f, lock)) {
    return fail(pdf::core_error_from_pdfium(pdf::unknown_failure()));
  }

  // The page owns the object from here on, so the release comes only after the last step that
  // could fail with it still loose.
  pdf::api(lock).FPDFPage_InsertObject(page.get(), object.release());
  if (!page.generate_content(lock)) return fail(pdf::pdfium_refused());
  return {};
}

}  // namespace quorvan::core
