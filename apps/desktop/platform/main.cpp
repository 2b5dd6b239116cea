// QuorvanPDF: the desktop program.

#include <memory>

#include "apps/desktop/config/asset_table.h"
#include "apps/desktop/host/app_state.h"
#include "apps/desktop/host/dispatcher.h"
#include "apps/desktop/platform/embedded_pdfium.h"
#include "apps/desktop/platform/embedded_view_module.h"
#include "apps/desktop/platform/launch/run_app.h"

namespace {

// The set-up hook has registered `state` (registry, signature library and the command-line files);
// the dispatcher keeps it alive for as long as the window can ask.
quorvan::platform::Dispatcher make_dispatcher(std::shared_ptr<quorvan::host::AppState> state) {
  return [state = std::move(state)](std::string_view command, std::string_view args_json) {
    return quorvan::host::dispatch(*state, command, args_json);
  };
}

}  // namespace

int main(int argc, char** argv) {
  quorvan::platform::RunInputs in;
  in.assets = quorvan::config::embedded_assets();
  in.embedded_pdfium = quorvan::platform::embedded_pdfium();
  in.view_module = quorvan::platform::embedded_view_module();
  in.make_dispatcher = make_dispatcher;
  quorvan::platform::run_app(argc, argv, std::move(in));
}
