#pragma once
// The one application state: created empty at start-up, alive until the process ends.
//
// Each part sits behind its own std::mutex. Lock order: `registry_mutex`, then
// `signature_library_mutex`, then PDFIUM_LOCK, then one document's own lock; never the other way.
// A std::mutex cannot be poisoned: a command that fails releases its locks as its guards unwind, and
// the state stays as far as the command got (commands throw nothing across the dispatcher), so the
// "poisoned lock" ending of the program has no case to handle here.

#include <cstdint>
#include <mutex>
#include <utility>

#include "apps/desktop/host/pending_files.h"
#include "apps/desktop/host/reply.h"
#include "apps/desktop/host/signature_library.h"
#include "apps/desktop/host/start_opening.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::host {

struct AppState {
  std::mutex registry_mutex;
  core::DocumentRegistry registry;  // every open document by id; the first id of a run is 1

  std::mutex signature_library_mutex;
  SignatureLibrary signature_library;  // processed stamp pictures; the first id is 0

  // The command-line files, behind their own mutex, taken once by take_pending_files.
  PendingFiles pending_files;

  // The command-line file opened at start; its mutex is never held while another lock is taken.
  StartOpening start_opening;
};

// Runs `work` on the open document `id` with `registry` held throughout.
template <class Work>
auto with_document(AppState& s, std::uint32_t id, Work work) -> decltype(work(std::declval<core::OwnedDocument&>())) {
  std::lock_guard lock(s.registry_mutex);
  auto doc = core::registry_get(s.registry, id);
  if (!doc) return failure(doc.error());
  return work(**doc);
}

}  // namespace quorvan::host
