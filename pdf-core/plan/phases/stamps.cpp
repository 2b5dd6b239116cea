#include "pdf-core/plan/phases/phases.h"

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
                    const pdf::PdfiumLock& lock) {
  for (const auto& s : stamps) {
    auto it = signatures.find(s.signature);
    if (it == signatures.end() || !it->second) {
      return fail(error_no_signature(s.signature));
    }
    const core::SignatureImage& img = *it->second;
    core::RgbaPixels pixels{img.rgba, img.width, img.height};
    if (auto st = core::place_signature_image(output, s, pixels, lock); !st) return st;
  }
  return {};
}

}  // namespace quorvan::plan
