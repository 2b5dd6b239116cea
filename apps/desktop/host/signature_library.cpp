/*
 * Hands out ids in sequence and keeps the images in a map; it takes no lock, so callers sharing it
 * must serialise access.
 */
#include "apps/desktop/host/signature_library.h"

namespace quorvan::host {

std::uint32_t SignatureLibrary::add(SignatureImage image) {
  const std::uint32_t id = next_id++;
  images.insert_or_assign(id, std::move(image));
  return id;
}

bool SignatureLibrary::remove(std::uint32_t id) { return images.erase(id) > 0; }

const SignatureImage* SignatureLibrary::find(std::uint32_t id) const {
  auto it = images.find(id);
  return it == images.end() ? nullptr : &it->second;
}

}  // namespace quorvan::host
