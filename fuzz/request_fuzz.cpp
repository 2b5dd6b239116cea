// Request arguments through the argument reader and the dispatcher: the first byte picks a command,
// the rest is its argument text. Commands that reach outside (links, files by path, saves) are left to
// the targets that confine them.

#include <array>
#include <string>
#include <string_view>

#include "apps/desktop/host/app_state.h"
#include "apps/desktop/host/dispatcher.h"
#include "fuzz/fuzz_target.h"

namespace {

constexpr std::array<std::string_view, 20> kCommands = {
    "close_document",    "render_page",    "render_region",   "page_text",        "page_links",
    "search_text",       "list_objects",   "object_info",     "objects_info",     "edit_object",
    "redaction_blocked", "document_fonts", "font_repertoire", "missing_glyphs",   "document_outline",
    "document_meta",     "form_fields",    "add_signature",   "remove_signature", "add_image"};

quorvan::host::AppState& state() {
  static quorvan::host::AppState s;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvan::fuzz::use_scratch_environment();
  quorvan::host::dispatch(state(), "open_blank", "{}");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view command = kCommands[data[0] % kCommands.size()];
  const std::string_view args(reinterpret_cast<const char*>(data + 1), size - 1);
  quorvan::host::dispatch(state(), command, args);
  // Keep one document open for the next input, whatever this one closed.
  if (command == "close_document") quorvan::host::dispatch(state(), "open_blank", "{}");
  return 0;
}
