/*
 * Runs the picture processing and the library changes behind the two signature commands, and
 * writes the answer as JSON. The command wrappers unpack the arguments and turn an error into a
 * failure reply; the plain functions do the work and touch the shared library only under its
 * mutex.
 */
#include "apps/desktop/host/signature_commands.h"

#include <mutex>

#include "apps/desktop/host/signature_extraction.h"

namespace quorvan::host {

void write_json(json::Writer& w, const AddedSignature& s) {
  w.begin_object();
  w.key("id");
  w.unsigned_integer(s.id);
  w.key("width");
  w.unsigned_integer(s.image.width);
  w.key("height");
  w.unsigned_integer(s.image.height);
  w.key("inkCoverage");
  w.number(s.image.ink_coverage);
  w.key("rgba");
  json::write(w, s.image.rgba);
  w.end_object();
}

core::Result<AddedSignature> add_signature(AppState& state, std::span<const std::uint8_t> rgba, std::uint32_t width,
                                           std::uint32_t height) {
  auto image = process_signature_image(rgba, width, height);
  if (!image) return core::fail(image.error());
  AddedSignature out;
  out.image = *image;  // the answer carries a copy of what the library keeps
  // The lock starts after the pixel work, so a slow extraction holds up no other user of the
  // library.
  std::lock_guard lock(state.signature_library_mutex);
  out.id = state.signature_library.add(std::move(*image));
  return out;
}

bool remove_signature(AppState& state, std::uint32_t id) {
  std::lock_guard lock(state.signature_library_mutex);
  return state.signature_library.remove(id);
}

Reply<AddedSignature> add_signature_command(AppState& state, const AddSignatureArgs& a) {
  auto added = add_signature(state, a.rgba.data, a.width, a.height);
  if (!added) return failure(added.error());
  return std::move(*added);
}

Reply<bool> remove_signature_command(AppState& state, const SignatureIdArgs& a) {
  return remove_signature(state, a.id);
}

}  // namespace quorvan::host
