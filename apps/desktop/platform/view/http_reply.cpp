/*
 * Turns command answers, embedded files and refusals into replies, each with a status, a content
 * type and headers that forbid caching and type sniffing. Answers and refusals also carry a header
 * that marks the kind of body, while a served file carries the security policy instead. Command
 * names are read from the request path here too.
 */
#include "apps/desktop/platform/view/http_reply.h"

#include "base/text/hex_digit.h"

namespace quorvan::platform {

namespace {

void no_store(HttpReply& r) {
  r.headers.emplace_back("Cache-Control", "no-store");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
}

}  // namespace

HttpReply reply_for_answer(host::Answer answer) {
  HttpReply r;
  const char* mark = "ok";
  switch (answer.kind) {
    case host::Answer::Kind::Json:
      r.status = 200;
      r.content_type = "application/json";
      break;
    case host::Answer::Kind::Error:
      r.status = 400;
      r.content_type = "application/json";
      mark = "error";
      break;
    case host::Answer::Kind::Refusal:
      r.status = 422;
      r.content_type = "text/plain; charset=utf-8";
      mark = "refusal";
      break;
    case host::Answer::Kind::Raw:
      r.status = 200;
      r.content_type = "application/octet-stream";
      mark = "raw";
      break;
  }
  r.headers.emplace_back("X-Quorvan-Answer", mark);
  no_store(r);
  r.body = std::move(answer.body);
  return r;
}

HttpReply reply_for_asset(const config::AssetTable& assets, std::string_view path, std::string_view csp) {
  // Rewritten before the lookup, so the content type below is also that of index.html.
  if (path.empty() || path == "/") path = "/index.html";
  HttpReply r;
  const config::Asset* a = assets.find(path);
  // A missing file and one that fails to decompress end in the same 404.
  auto plain = a ? config::decompress(*a) : std::unexpected(std::string("not found"));
  if (!plain) {
    r.status = 404;
    r.content_type = "text/plain; charset=utf-8";
    r.body = "not found";
    no_store(r);
    return r;
  }
  r.content_type = std::string(config::mime_type_for(path));
  r.headers.emplace_back("Content-Security-Policy", std::string(csp));
  no_store(r);
  r.body = std::move(*plain);
  return r;
}

HttpReply reply_too_large(std::string_view text) {
  // Only the status differs from a forbidden reply; the refusal mark and the plain text stay.
  HttpReply r = reply_forbidden(text);
  r.status = 413;
  return r;
}

HttpReply reply_forbidden(std::string_view text) {
  HttpReply r;
  r.status = 403;
  r.content_type = "text/plain; charset=utf-8";
  r.headers.emplace_back("X-Quorvan-Answer", "refusal");
  no_store(r);
  r.body = std::string(text);
  return r;
}

std::optional<std::string> ipc_command_of(std::string_view path) {
  constexpr std::string_view prefix = "/ipc/";
  if (!path.starts_with(prefix)) return std::nullopt;
  path.remove_prefix(prefix.size());
  std::string name;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Decoded once: "a%20b" gives "a b" and "%2541" gives "%41". A broken or cut-off escape such
    // as "%zz" or "%4" is kept as written.
    if (path[i] == '%' && i + 2 < path.size()) {
      int h = base::hex_digit_value(path[i + 1]), l = base::hex_digit_value(path[i + 2]);
      if (h >= 0 && l >= 0) {
        name += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    name += path[i];
  }
  // Checked after decoding, so "/ipc/a%2Fb" is turned down just like "/ipc/a/b".
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  return name;
}

}  // namespace quorvan::platform
