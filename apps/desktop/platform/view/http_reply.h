#pragma once
// What the app's scheme answers a request with: status, headers and body. Kept free of WebKit so
// the wire rules are tested on their own.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/desktop/config/asset_table.h"
#include "apps/desktop/host/answer.h"

namespace quorvan::platform {

struct HttpReply {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The wire form of a command's answer:
//   Json    200 application/json          X-Quorvan-Answer: ok
//   Error   400 application/json          X-Quorvan-Answer: error    ({"code","message"})
//   Refusal 422 text/plain                X-Quorvan-Answer: refusal
//   Raw     200 application/octet-stream  X-Quorvan-Answer: raw
HttpReply reply_for_answer(host::Answer answer);

// An embedded file, decompressed, with the content-security policy; 404 for an unknown path.
// "/" serves "/index.html".
HttpReply reply_for_asset(const config::AssetTable& assets, std::string_view path, std::string_view csp);

// A request the bridge refuses to pass on (wrong page, wrong method).
HttpReply reply_forbidden(std::string_view text);

inline constexpr const char* kRequestTooLargeText = "запрос слишком велик, он не передан программе";

// A request whose body is over the bridge's limit: 413, refused whole.
HttpReply reply_too_large(std::string_view text);

// "/ipc/<command>" -> the command name (percent-decoded); none for other paths or an empty name.
std::optional<std::string> ipc_command_of(std::string_view path);

}  // namespace quorvan::platform
