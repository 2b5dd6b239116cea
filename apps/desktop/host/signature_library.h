#pragma once
// The in-memory store of stamp pictures: signature images by their 32-bit id.

#include <cstdint>
#include <map>
#include <vector>

#include "pdf-core/editing/signature_image.h"

namespace quorvan::host {

// A picture with a transparent background cut to its visible content (rgba, width, height,
// ink_coverage); the engine's own record, so that a save places the library's images as they are.
using SignatureImage = core::SignatureImage;

struct SignatureLibrary {
  std::map<std::uint32_t, SignatureImage> images;
  std::uint32_t next_id = 0;  // the id the next image takes; wraps from the largest value to 0

  // Stores the image under `next_id` (replacing an image still there after a wrap) and answers it.
  std::uint32_t add(SignatureImage image);
  // True when an image was stored under `id` and is now gone.
  bool remove(std::uint32_t id);
  const SignatureImage* find(std::uint32_t id) const;
};

}  // namespace quorvan::host
