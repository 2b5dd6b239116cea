#pragma once
// The fast road for the two render commands: the page extension asks by a user message, the answer's
// pixels travel in shared memory kept between renders instead of through the custom scheme's 8 KiB chunks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "apps/desktop/platform/window/shell_impl.h"

namespace quorvan::platform {

// The folder WebKit loads the page extension from: "web-extensions" beside the program where it is there
// (a build folder), else the copy of the extension the program carries, written out once per build into
// `runtime_dir` as "page-extension-{tag}-{len}" (other builds' copies go). None when neither can be had.
std::optional<std::filesystem::path> page_extension_dir(const std::optional<std::filesystem::path>& runtime_dir,
                                                        std::string_view version_tag);

// Before the view exists: loads the extension into the web process for the app's origin only.
void render_channel_prepare(Shell::Impl& impl);
// Once the view exists: answers its "render" messages through the dispatcher.
void render_channel_attach(Shell::Impl& impl);

// The kinds the reply carries, in the extension's numbering.
enum class ChannelAnswer : std::uint32_t { Raw = 0, Json = 1, Error = 2, Refusal = 3 };
// The reply is (kind, size, text, slot): pixels come in the shared memory of `slot`, which the extension hands
// back by a "render-done" message with that number once it has copied them; kNoSlot needs no handing back.
inline constexpr std::uint32_t kNoSlot = 0xFFFFFFFF;

// Only the render commands take this road; anything else is refused here.
bool is_render_command(std::string_view command);

}  // namespace quorvan::platform
