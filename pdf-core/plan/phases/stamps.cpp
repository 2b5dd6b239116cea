/*
 * Puts signature images on the output pages in list order. Without `overlays` each image goes into
 * its page through PDFium; with them its picture is stored in `overlays->pictures` and the stamp
 * refers to it by index. The first failure ends the loop.
 */
#include "pdf-core/plan/phases/phases.h"

#include <bit>
#include <map>
#include <utility>

#include "base/text/text_format.h"
#include "pdf-core/editing/stamps.h"

namespace quorvan::plan {
namespace pdf = core::pdf;
using core::CoreError;
using core::fail;
using core::Status;

CoreError error_no_signature(std::uint32_t id) {
  return CoreError::malformed(base::fill("в наборе нет подписи {}", id));
}

Status place_stamps(pdf::PdfDocument& output, const std::vector<Stamp>& stamps, const SignatureSet& signatures,
                    const pdf::PdfiumLock& lock, core::PageOverlays* overlays, const core::PageFrames* frames) {
  // Each image at each opacity becomes one picture, however many stamps show it.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> pictures;
  for (const auto& s : stamps) {
    auto it = signatures.find(s.signature);
    if (it == signatures.end() || !it->second) {
      return fail(error_no_signature(s.signature));
    }
    const core::SignatureImage& img = *it->second;
    core::RgbaPixels pixels{img.rgba, img.width, img.height};
    if (!overlays) {
      if (auto st = core::place_signature_image(output, s, pixels, lock); !st) return st;
      continue;
    }
    // The opacity is keyed by its bits, which have a strict order even for NaN, as a map key
    // needs.
    const auto key = std::make_pair(s.signature, std::bit_cast<std::uint32_t>(s.opacity));
    // The size before the push is the new picture's index: with 3 pictures held, a new pair gets
    // 3, and a later stamp with that pair reuses it.
    auto [at, added] = pictures.try_emplace(key, overlays->pictures.size());
    if (added) overlays->pictures.push_back({core::with_opacity(img.rgba, s.opacity), img.width, img.height});
    const core::StampOverlay overlay{overlays, at->second, frames};
    if (auto st = core::place_signature_image(output, s, pixels, lock, &overlay); !st) return st;
  }
  return {};
}

}  // namespace quorvan::plan
