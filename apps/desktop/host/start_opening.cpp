/*
 * Opens the single start-up file on a detached thread and hands the result to whoever asks.
 * open_at_start marks the slot as running, open_now fills it and signals, and the take and peek
 * functions wait for that signal. The slot's fields are read and written under its mutex, which is
 * not held during the open itself.
 */
#include "apps/desktop/host/start_opening.h"

#include <thread>

#include "apps/desktop/host/app_state.h"
#include "apps/desktop/host/document_commands.h"
#include "apps/desktop/host/file_store.h"

namespace quorvan::host {

namespace {

void open_now(AppState& s) {
  StartOpening& slot = s.start_opening;
  std::string path;
  {
    std::lock_guard lock(slot.mutex);
    path = slot.path;
  }
  // The body of open_document: the page's open of this path would give the same answer.
  std::optional<OpenedDocument> done;
  if (auto system = system_path(path)) {
    if (auto opened = open_file(s, *system, std::nullopt)) done = std::move(*opened);
  }
  std::lock_guard lock(slot.mutex);
  slot.running = false;
  if (done) {
    slot.opened = true;
    slot.doc_id = done->doc_id;
    slot.info = std::move(done->info);
  }
  slot.settled.notify_all();
}

// Waits for the worker; answers whether the slot holds an opened document.
bool settled_opened(StartOpening& slot, std::unique_lock<std::mutex>& lock) {
  slot.settled.wait(lock, [&] { return !slot.running; });
  return slot.opened;
}

}  // namespace

void open_at_start(const std::shared_ptr<AppState>& state, const std::vector<std::string>& pending) {
  if (!state || pending.size() != 1) return;
  {
    std::lock_guard lock(state->start_opening.mutex);
    if (!state->start_opening.path.empty()) return;
    state->start_opening.path = pending.front();
    // Set before the thread exists; otherwise an early caller would see a settled slot with
    // nothing opened.
    state->start_opening.running = true;
  }
  // The captured pointer keeps the state alive for the detached thread.
  std::thread([state] { open_now(*state); }).detach();
}

std::optional<OpenedDocument> take_opened_at_start(AppState& s, const std::string& path) {
  StartOpening& slot = s.start_opening;
  std::unique_lock lock(slot.mutex);
  if (slot.path.empty() || slot.path != path || slot.taken) return std::nullopt;
  // Claimed before the wait, which releases the mutex, so a second take arriving meanwhile is
  // turned away.
  slot.taken = true;
  if (!settled_opened(slot, lock)) return std::nullopt;
  return OpenedDocument{slot.doc_id, slot.info};
}

std::optional<OpenedDocument> peek_opened_at_start(AppState& s) {
  StartOpening& slot = s.start_opening;
  std::unique_lock lock(slot.mutex);
  if (slot.path.empty() || !settled_opened(slot, lock)) return std::nullopt;
  return OpenedDocument{slot.doc_id, slot.info};
}

}  // namespace quorvan::host
