#pragma once
// The launch preview's widget over the web view (see launch_preview.h for its place).

#include <functional>
#include <optional>
#include <string_view>

#include "apps/desktop/platform/launch_preview.h"

#include "apps/desktop/platform/shell_impl.h"

namespace quorvan::platform {

// Off the main thread: asks `page` (which waits for the document opened at start; none: no preview), then
// the dispatcher for its render; shows it over the web view when it comes before the page's own. Main
// thread, once the window exists.
void launch_preview_start(Shell::Impl& m, std::function<std::optional<LaunchPage>()> page);
// The page has painted its first page (or shows something else): the preview goes. `report` is the page's
// JSON, traced for comparing the two places.
void launch_preview_end(Shell::Impl& m, std::string_view report);
// Whether the preview is on screen (the window test).
bool launch_preview_shown(const Shell::Impl& m);
// The shell is going: the preview's pending answers find nothing to draw on.
void launch_preview_detach(Shell::Impl& m);

}  // namespace quorvan::platform
