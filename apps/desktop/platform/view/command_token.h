#pragma once
// The window's command token: given to the main frame's page by the shell's own script and asked of
// every command request and service message. A request carries no Origin header in this web view and
// names no frame, so the token is what tells the main frame's page from a frame inside it.

#include <string>
#include <string_view>

namespace quorvan::platform {

inline constexpr const char* kCommandTokenHeader = "X-Quorvan-Token";

// 32 random bytes as 64 hex digits.
std::string new_command_token();

// Whether what a request sent is the token: compared in constant time; no token and an empty one never match.
bool token_matches(const char* sent, std::string_view token);

}  // namespace quorvan::platform
