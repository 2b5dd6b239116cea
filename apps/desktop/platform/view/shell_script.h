#pragma once
// The script the shell puts into its own page before the page's scripts run: `window.quorvanShell`.

#include <string>
#include <string_view>

namespace quorvan::platform {

// `command_token`: see command_token.h.
std::string shell_script_source(std::string_view system_language, std::string_view command_token);

// The process locale: LC_ALL, LC_MESSAGES, LANG, the first that is set and not empty.
std::string system_language_from_env();

}  // namespace quorvan::platform
