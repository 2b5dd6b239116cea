#pragma once
// The launch preview's widget over the web view (see launch_preview.h for its place).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/platform/launch/launch_preview.h"

#include "apps/desktop/platform/window/shell_impl.h"

namespace quorvan::platform {

// Off the main thread: asks `page` (which waits for the document opened at start; none: no preview), then
// the dispatcher for its render; shows it in the window when it comes before the page's own. Main thread, once
// the window exists and before its web view; false (and nothing started) without a dispatcher or a page.
bool launch_preview_start(Shell::Impl& m, std::function<std::optional<LaunchPage>()> page);
// The web view is in the window: held back from drawing while the preview covers it.
void launch_preview_view_created(Shell::Impl& m);
// The page has painted its first page: the preview goes once the web view draws the frame that shows it
// (its next draw), or after a short deadline. `report` is the page's JSON, as for launch_preview_end.
void launch_preview_page_shown(Shell::Impl& m, std::string report);
// The page has painted its first page (or shows something else): the preview goes now. `report` is the page's
// JSON, traced for comparing the two places.
void launch_preview_end(Shell::Impl& m, std::string_view report);
// Whether the preview is on screen (the window test).
bool launch_preview_shown(const Shell::Impl& m);
// The shell is going: the preview's pending answers find nothing to draw on.
void launch_preview_detach(Shell::Impl& m);

}  // namespace quorvan::platform
