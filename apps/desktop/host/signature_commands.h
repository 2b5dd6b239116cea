#pragma once
// add_signature and remove_signature: the in-memory signature library's two commands.

#include <cstdint>
#include <span>

#include "apps/desktop/host/app_state.h"
#include "apps/desktop/host/command_args.h"
#include "apps/desktop/host/reply.h"
#include "base/json/json_write.h"
#include "pdf-core/core_error.h"

namespace quorvan::host {

struct AddedSignature {
  std::uint32_t id = 0;
  SignatureImage image;
};
// {"id","width","height","inkCoverage","rgba"}.
void write_json(json::Writer& w, const AddedSignature& s);

// Processes the picture with no lock held, then stores it under the library's next id. A failure
// stores nothing and uses up no id.
core::Result<AddedSignature> add_signature(AppState& state, std::span<const std::uint8_t> rgba, std::uint32_t width,
                                           std::uint32_t height);
// True when an image was stored under `id` (now removed). Takes only the library lock.
bool remove_signature(AppState& state, std::uint32_t id);

// The two commands' bodies, as the dispatcher's table runs them.
Reply<AddedSignature> add_signature_command(AppState& state, const AddSignatureArgs& a);
Reply<bool> remove_signature_command(AppState& state, const SignatureIdArgs& a);

}  // namespace quorvan::host
