#pragma once
// The one command-line file, opened on a worker as soon as the program starts: the page's own open of
// that path then takes this answer (once) instead of opening a second copy, and the window can draw its
// first page before the page is up.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pdf-core/document/document_info.h"

namespace quorvan::host {

struct AppState;
struct OpenedDocument;

struct StartOpening {
  std::mutex mutex;
  std::condition_variable settled;
  std::string path;      // as named on the command line; empty: nothing is opened at start
  bool running = false;  // the worker has not finished
  bool opened = false;   // false once settled: the open failed and the page's own open says why
  bool taken = false;    // the page's open has had it
  std::uint32_t doc_id = 0;
  core::DocumentInfo info;
};

// Starts the worker when exactly one file was named; several go through the page's intake question first.
void open_at_start(const std::shared_ptr<AppState>& state, const std::vector<std::string>& pending);

// The answer for the page's open_document of `path` without a password: the document opened at start,
// waiting for the worker; none when another path is asked, it was taken already or the open failed.
std::optional<OpenedDocument> take_opened_at_start(AppState& s, const std::string& path);

// The document opened at start for the window's preview, waiting for the worker; none when nothing was
// opened. The page still takes it with its own open.
std::optional<OpenedDocument> peek_opened_at_start(AppState& s);

}  // namespace quorvan::host
