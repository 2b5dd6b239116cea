// Document bytes through the reading commands, as the page would ask them of an opened file.

#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "apps/desktop/host/app_state.h"
#include "apps/desktop/host/dispatcher.h"
#include "fuzz/fuzz_target.h"

namespace {

using nlohmann::json;
using quorvan::host::Answer;

// Built on the first call and kept for the life of the process, so every input works on the same
// AppState.
quorvan::host::AppState& state() {
  static quorvan::host::AppState s;
  return s;
}

Answer call(const char* command, const json& args) { return quorvan::host::dispatch(state(), command, args.dump()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Runs before the first input, hence before state() builds the AppState.
  quorvan::fuzz::use_scratch_environment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The process id keeps fuzzers running side by side from overwriting each other's input.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("input-" + std::to_string(::getpid()) + ".pdf");
  {
    // "wb" truncates, so a short input keeps no tail of a longer one before it.
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  Answer opened = call("open_document", {{"path", file.string()}});
  // Without a JSON answer there is no docId to ask about, so the input ends here.
  if (opened.kind != Answer::Kind::Json) return 0;
  const json o = json::parse(opened.body);
  const std::uint32_t doc = o["docId"];
  const std::size_t pages = o["info"]["pageCount"];
  for (const char* c :
       {"document_outline", "document_meta", "document_signatures", "document_comments", "form_fields"}) {
    call(c, {{"docId", doc}});
  }
  call("document_fonts", {{"docId", doc}, {"maxPages", 2}});
  call("search_text",
       {{"docId", doc}, {"query", "a"}, {"options", {{"matchCase", false}, {"wholeWord", false}}}, {"limit", 20}});
  // At most two pages bound the cost of an input; a one-page file runs only p = 0.
  for (std::size_t p = 0; p < pages && p < 2; ++p) {
    call("page_text", {{"docId", doc}, {"page", p}});
    call("page_links", {{"docId", doc}, {"page", p}});
    call("list_objects", {{"docId", doc}, {"page", p}});
    call("render_page", {{"docId", doc}, {"index", p}, {"width", 48}});
  }
  // The state outlives this input, so its document is closed here.
  call("close_document", {{"docId", doc}});
  return 0;
}
