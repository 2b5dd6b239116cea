#pragma once
// open_external: hands web and mail links to the user's default program, refuses every other kind.
// The link goes to the launcher as one argument, never through a shell.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "pdf-core/core_error.h"

namespace quorvan::host {

inline constexpr const char* kLinkRefusedText = "такие ссылки не открываются: {}";
inline constexpr const char* kLinkFailedText = "не удалось открыть ссылку";
inline constexpr const char* kLinkControlText = "в ссылке есть управляющие знаки, такие ссылки не открываются";

// Opens one URI with the system's default handler; true when it was started.
using LinkLauncher = std::function<bool(const std::string& uri)>;

// The desktop's launcher: GIO's g_app_info_launch_default_for_uri.
LinkLauncher system_link_launcher();

// The accepted prefix of `trimmed` ("http://", "https://", "mailto:", ASCII case ignored, with
// something after it), or none.
bool link_has_accepted_prefix(std::string_view trimmed);

// Trims Unicode white space, checks the prefix and the characters, then launches the trimmed text
// (a mailto: link without attachment parameters). Failures are `Unsupported` CommandErrors built here (kind 8).
std::expected<void, core::CommandError> open_external(std::string_view url, const LinkLauncher& launch);

}  // namespace quorvan::host
