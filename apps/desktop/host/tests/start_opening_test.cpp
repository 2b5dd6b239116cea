// The command-line file opened at start: the page's own open of it takes that document once, answering
// as a fresh open would, and every other open goes its usual way.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "apps/desktop/host/app_state.h"
#include "apps/desktop/host/dispatcher.h"
#include "apps/desktop/host/document_commands.h"
#include "apps/desktop/host/start_opening.h"
#include "tests/kit/testkit.h"

namespace quorvan::host {
namespace {

using nlohmann::json;
namespace json_text = quorvan::json;

class StartOpeningTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }

  Answer call(std::string_view command, const json& args) { return dispatch(*state, command, args.dump()); }
  json ok(std::string_view command, const json& args) {
    Answer a = call(command, args);
    EXPECT_EQ(a.kind, Answer::Kind::Json) << command << " " << args << ": " << a.body;
    return a.kind == Answer::Kind::Json ? json::parse(a.body) : json();
  }
  json open(const std::string& path) { return ok("open_document", {{"path", path}}); }
  // What the window's preview sees, written as the page's open answers it.
  json peek() {
    auto opened = peek_opened_at_start(*state);
    return opened ? json::parse(json_text::to_text(*opened)) : json();
  }

  std::shared_ptr<AppState> state = std::make_shared<AppState>();
  testkit::TempDir dir;
  std::string four = testkit::corpus("text-latex-4pages.pdf").string();
};

TEST_F(StartOpeningTest, ThePagesOpenTakesTheDocumentOpenedAtStartOnce) {
  // The same answer a fresh open gives, from another state that opened nothing at start.
  AppState fresh;
  json plain = json::parse(dispatch(fresh, "open_document", json{{"path", four}}.dump()).body);

  open_at_start(state, {four});
  json peeked = peek();
  json taken = open(four);
  EXPECT_EQ(taken, peeked);
  EXPECT_EQ(taken, plain);
  EXPECT_EQ(taken["info"]["pages"].size(), 4u);
  // Only one copy: the registry holds the one document, and a second open of the path is a new one.
  EXPECT_EQ(state->registry.size(), 1u);
  json again = open(four);
  EXPECT_EQ(again["docId"], 2);
  // The preview may still ask after the page has taken it.
  EXPECT_EQ(peek(), peeked);
}

TEST_F(StartOpeningTest, OtherOpensGoTheirOwnWay) {
  const std::string broken = (dir / "broken.pdf").string();
  testkit::write_file(broken, "%PDF-1.7\nnot a document\n");
  const std::string locked = testkit::corpus("enc-rc4-user-openpassword.pdf").string();
  struct Case {
    const char* name;
    std::vector<std::string> pending;
    json ask;                      // the page's open_document arguments
    std::size_t open_after_start;  // documents in the registry before the page's open
  };
  const Case cases[] = {
      {"two files wait for the intake", {four, four}, {{"path", four}}, 0},
      {"another path", {four}, {{"path", broken}}, 1},
      {"a password given", {four}, {{"path", four}, {"password", "x"}}, 1},
      {"a broken file", {broken}, {{"path", broken}}, 0},
      {"a locked file", {locked}, {{"path", locked}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = std::make_shared<AppState>();
    open_at_start(state, c.pending);
    json peeked = peek();
    EXPECT_EQ(peeked.is_null(), c.open_after_start == 0);
    EXPECT_EQ(state->registry.size(), c.open_after_start);
    // The answer of the page's open is that of a state that opened nothing at start.
    AppState fresh;
    Answer expected = dispatch(fresh, "open_document", c.ask.dump());
    Answer got = call("open_document", c.ask);
    EXPECT_EQ(got.kind, expected.kind);
    if (got.kind == Answer::Kind::Json) {
      json g = json::parse(got.body), e = json::parse(expected.body);
      EXPECT_EQ(g["info"], e["info"]);
      EXPECT_EQ(g["docId"], c.open_after_start + 1);  // a new document beside the one opened at start
    } else {
      EXPECT_EQ(got.body, expected.body);
    }
  }
}

}  // namespace
}  // namespace quorvan::host
