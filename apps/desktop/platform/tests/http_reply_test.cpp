// The wire form of answers and of the embedded files.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "apps/desktop/config/app_config.h"
#include "apps/desktop/platform/view/http_reply.h"

namespace quorvan::platform {
namespace {

// The name is compared exactly, case included, and the first match wins. A missing header comes
// back as "(none)", which shows up as a readable mismatch in the failed expectation.
std::string header(const HttpReply& r, std::string_view name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "(none)";
}

std::vector<std::uint8_t> brotli(std::string_view plain) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 64);
  // Goes in as the buffer's capacity and comes back as the compressed length, to which the buffer
  // is then cut.
  std::size_t n = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const std::uint8_t*>(plain.data()), &n, out.data()));
  out.resize(n);
  return out;
}

TEST(Wire, EachAnswerKindHasItsStatusTypeAndMark) {
  struct Case {
    host::Answer answer;
    int status;
    const char* type;
    const char* mark;
  };
  // The raw body needs its explicit length of 3: built from the literal alone, the string would
  // stop at the leading NUL and be empty.
  const Case cases[] = {
      {host::Answer::json("{\"a\":1}"), 200, "application/json", "ok"},
      {host::Answer::error(R"({"code":"io","message":"x"})"), 400, "application/json", "error"},
      {host::Answer::refusal("Command x not found"), 422, "text/plain; charset=utf-8", "refusal"},
      {host::Answer::raw(std::string("\0\1\2", 3)), 200, "application/octet-stream", "raw"},
  };
  for (const auto& c : cases) {
    auto r = reply_for_answer(c.answer);
    EXPECT_EQ(r.status, c.status) << c.mark;
    EXPECT_EQ(r.content_type, c.type) << c.mark;
    EXPECT_EQ(header(r, "X-Quorvan-Answer"), c.mark);
    EXPECT_EQ(r.body, c.answer.body) << c.mark;  // raw bytes pass unchanged, NULs included
  }
}

TEST(Wire, AssetsAreDecompressedAndCarryThePolicy) {
  std::string page = "<!doctype html><div id=root></div>";
  // 100,014 bytes that compress to very little, so the answer's body has to grow far beyond the
  // stored size.
  std::string script = std::string(100000, 'x') + "console.log(1)";
  auto page_br = brotli(page), script_br = brotli(script);
  // Each entry carries the compressed bytes together with the length of the plain text.
  config::AssetTable table({{"/index.html", page_br, page.size()}, {"/assets/a.js", script_br, script.size()}});
  std::string csp = config::content_security_policy();

  auto r = reply_for_asset(table, "/index.html", csp);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, page);
  EXPECT_EQ(r.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(header(r, "Content-Security-Policy"), csp);
  EXPECT_EQ(reply_for_asset(table, "/", csp).body, page);
  auto js = reply_for_asset(table, "/assets/a.js", csp);
  EXPECT_EQ(js.body, script);
  EXPECT_EQ(js.content_type, "text/javascript; charset=utf-8");
  // Paths are matched exactly: a trailing slash or another letter case does not find the page, and
  // an unknown path does not fall back to it.
  for (const char* missing : {"/assets/b.js", "/index.html/", "/INDEX.HTML", "/ipc"})
    EXPECT_EQ(reply_for_asset(table, missing, csp).status, 404) << missing;
}

TEST(Wire, DamagedOrWrongSizedAssetsAreNotServed) {
  std::string page = "<html></html>";
  auto good = brotli(page);
  auto damaged = good;
  // Flipped bits can still leave a stream that decodes, so a stray byte at the end damages it in a
  // second way.
  damaged[damaged.size() / 2] ^= 0x55;
  damaged.push_back(0x42);
  // The page is 13 bytes long. The intact stream is listed once as 12 and once as 14, so a wrong
  // length is refused in both directions.
  config::AssetTable table(
      {{"/a.html", damaged, page.size()}, {"/b.html", good, page.size() - 1}, {"/c.html", good, page.size() + 1}});
  for (const char* p : {"/a.html", "/b.html", "/c.html"}) {
    EXPECT_FALSE(config::decompress(*table.find(p))) << p;
    EXPECT_EQ(reply_for_asset(table, p, "x").status, 404) << p;
  }
}

TEST(Wire, OversizedRequestsAreRefusedWhole) {
  HttpReply r = reply_too_large(kRequestTooLargeText);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body, kRequestTooLargeText);
}

TEST(Wire, CommandNameFromThePath) {
  struct Case {
    const char* path;
    std::optional<std::string> name;
  };
  // The slash rule also covers an escaped slash: "%2Fetc" stands for "/etc" and gives no name.
  // "%5F" becomes an underscore, while "%zz" is no valid escape and stays as written.
  const Case cases[] = {
      {"/ipc/render_page", "render_page"},
      {"/ipc/take%5Fpending_files", "take_pending_files"},
      {"/ipc/", std::nullopt},
      {"/ipc/a/b", std::nullopt},
      {"/ipcx/a", std::nullopt},
      {"/index.html", std::nullopt},
      {"/ipc/%2Fetc", std::nullopt},
      {"/ipc/bad%zz", "bad%zz"},
  };
  for (const auto& c : cases) EXPECT_EQ(ipc_command_of(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace quorvan::platform
