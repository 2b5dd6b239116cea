// The reading commands through the dispatcher: page text and links, outline, properties, signature
// entries and page objects.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "apps/desktop/host/dispatcher.h"
#include "apps/desktop/host/tests/dispatch_test.h"
#include "tests/kit/testkit.h"

namespace quorvan::host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Tests that need known page content build their document here, while the others open a corpus
// file. `dir`, `files` and `open` are inherited, and the id returned is the `docId` the commands
// take.
class ReadingCommands : public DispatchTest {
 protected:
  // The counter goes up before the name is made, so two calls in one test write doc1.pdf and
  // doc2.pdf; with a fixed name the second call would overwrite the file behind a document that is
  // still open.
  std::uint32_t open_pages(const std::vector<testkit::TinyPage>& pages) {
    const fs::path p = dir / ("doc" + std::to_string(++files) + ".pdf");
    testkit::write_file(p, testkit::tiny_pdf(pages));
    return open(p);
  }
};

testkit::TinyPage page_with(const std::string& content) {
  testkit::TinyPage p;
  p.content = content;
  return p;
}

// Three objects: a line of text, a red square, a blue line.
const char* kThreeObjects =
    "BT /F1 12 Tf 72 700 Td (Hello) Tj ET\n1 0 0 rg 100 100 50 50 re f\n0 0 1 RG 3 w 10 10 m 200 10 l S";

// Parsed JSON compares equal whatever the order of its keys, so the records are checked twice:
// parsed for their values and as raw text for the order of the keys.
TEST_F(ReadingCommands, DocumentQuestionsAnswerTheirRecords) {
  const std::uint32_t outline = open(testkit::corpus("outline-latex-with-links.pdf"));
  json entries = ok("document_outline", {{"docId", outline}});
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries[0], (json{{"title", "Foo"}, {"page", 1}, {"depth", 0}}));
  // `rfind(prefix, 0)` can match at position 0 alone, so a result of 0 means "starts with" and the
  // rest of the body is left open.
  EXPECT_EQ(call("document_outline", {{"docId", outline}}).body.rfind(R"([{"title":"Foo","page":1,"depth":0},)", 0),
            0u);

  // The whole body is pinned: the entry signed at 20:11:51 comes before the one signed at
  // 20:11:25, and a signature without a reason carries `null` instead of dropping the key.
  const std::uint32_t signed_twice = open(testkit::corpus("sig-two-signatures-incremental.pdf"));
  EXPECT_EQ(call("document_signatures", {{"docId", signed_twice}}).body,
            R"x([{"reason":null,"signedAt":"D:20210104201151+01'00'"},)x"
            R"x({"reason":null,"signedAt":"D:20210104201125+01'00'"}])x");
  EXPECT_EQ(call("document_signatures", {{"docId", outline}}).body, "[]");
  EXPECT_EQ(call("document_comments", {{"docId", outline}}).body, "[]");  // links only

  // The page is empty and no metadata is passed in, yet the loop below wants a string under each
  // of the eight keys, not `null`.
  const std::uint32_t plain = open_pages({page_with("")});
  const std::string meta = call("document_meta", {{"docId", plain}}).body;
  const json m = json::parse(meta);
  EXPECT_EQ(meta.rfind(R"({"title":)", 0), 0u) << meta;
  EXPECT_NE(meta.find(R"(,"created":)"), std::string::npos);
  EXPECT_NE(meta.find(R"(,"version":")"), std::string::npos);
  for (const char* key : {"title", "author", "subject", "keywords", "creator", "producer", "created", "modified"}) {
    EXPECT_TRUE(m[key].is_string()) << key;
  }
  EXPECT_EQ(m["version"], "1.7");
  // Eight text fields and `version` make 9, so a key added to the answer fails here until this
  // test is changed with it.
  EXPECT_EQ(m.size(), 9u);
}

TEST_F(ReadingCommands, PageQuestionsAnswerTheirRecords) {
  // Page 0 holds the objects and page 1 nothing, which gives the empty answer a real page to come
  // from: it must be `[]`, not an error.
  const std::uint32_t id = open_pages({page_with(kThreeObjects), page_with("")});
  json runs = ok("page_text", {{"docId", id}, {"page", 0}});
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["text"], "Hello");
  EXPECT_EQ(call("page_text", {{"docId", id}, {"page", 1}}).body, "[]");
  const std::string run = call("page_text", {{"docId", id}, {"page", 0}}).body;
  EXPECT_EQ(run.rfind(R"([{"x":)", 0), 0u) << run;

  const std::uint32_t uri = open(testkit::corpus("link-libreoffice-uri.pdf"));
  json links = ok("page_links", {{"docId", uri}, {"page", 0}});
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]["target"], (json{{"kind", "uri"}, {"uri", "https://martin-thoma.com/"}}));
  // The width is the distance between two x coordinates, 217.757 - 92.043 = 125.714; it passes
  // through floats, hence the tolerance instead of equality.
  EXPECT_NEAR(links[0]["width"].get<float>(), 217.757f - 92.043f, 1e-3);
  EXPECT_EQ(call("page_links", {{"docId", id}, {"page", 0}}).body, "[]");
}

TEST_F(ReadingCommands, ObjectListingsFullBriefAndChosen) {
  const std::uint32_t id = open_pages({page_with(kThreeObjects)});
  // The full listing is the yardstick for the rest of the test: the brief and the chosen answers
  // are compared with its entries, so its own values are checked first.
  const json full = ok("list_objects", {{"docId", id}, {"page", 0}});
  ASSERT_EQ(full.size(), 3u);
  EXPECT_EQ(full[0]["kind"], "text");
  EXPECT_EQ(full[0]["text"], "Hello");
  // The operands `1 0 0 rg` run from 0 to 1 and come back as 255, 0, 0; the content sets no
  // transparency, so alpha is 255.
  EXPECT_EQ(full[1]["fill"], (json{{"color", {255, 0, 0}}, {"alpha", 255}}));
  EXPECT_EQ(full[2]["strokeWidth"], 3.0);
  // A `brief` of null or false must give the same listing as leaving the key out.
  for (const json& absent_brief : {json(nullptr), json(false)}) {
    EXPECT_EQ(ok("list_objects", {{"docId", id}, {"page", 0}, {"brief", absent_brief}}), full) << absent_brief;
  }
  const json brief = ok("list_objects", {{"docId", id}, {"page", 0}, {"brief", true}});
  ASSERT_EQ(brief.size(), 3u);
  // Brief drops the text and paint fields of a text object but keeps its font; the square,
  // compared two lines further down, loses nothing.
  EXPECT_FALSE(brief[0].contains("text") || brief[0].contains("fill") || brief[0].contains("stroke") ||
               brief[0].contains("strokeWidth"))
      << brief[0];
  EXPECT_EQ(brief[0]["font"], "Helvetica");
  EXPECT_EQ(brief[1], full[1]);

  // Three objects have the indices 0 to 2, so 3 is the first one past the end; a single question
  // about it answers `null`, not an error.
  EXPECT_EQ(ok("object_info", {{"docId", id}, {"page", 0}, {"index", 1}}), full[1]);
  EXPECT_EQ(call("object_info", {{"docId", id}, {"page", 0}, {"index", 3}}).body, "null");
  // An index past the end is skipped without a placeholder: 5, 1, 5 gives one record. A caller
  // therefore can't match answers to its indices by position.
  EXPECT_EQ(ok("objects_info", {{"docId", id}, {"page", 0}, {"indices", {5, 1, 5}}}), json::array({full[1]}));
  // The answer follows the order asked for and repeats duplicates: 2, 0, 2 gives three records,
  // the first and last alike.
  EXPECT_EQ(ok("objects_info", {{"docId", id}, {"page", 0}, {"indices", {2, 0, 2}}}),
            json::array({full[2], full[0], full[2]}));
  EXPECT_EQ(call("objects_info", {{"docId", id}, {"page", 0}, {"indices", json::array()}}).body, "[]");
}

TEST_F(ReadingCommands, ClosedDocumentsAndMissingPagesFail) {
  // The single document opened here has id 1, which the second message quotes, and 9 was never
  // opened; such an id gets the same answer as a closed one.
  const std::uint32_t id = open_pages({page_with(kThreeObjects)});
  const json closed = {{"code", "malformed"}, {"message", "файл повреждён или не является PDF: документ 9 уже закрыт"}};
  const json no_page = {{"code", "no_such_page"}, {"message", "страница 1 не существует (в документе 1)"}};
  struct Case {
    const char* command;
    json args;  // docId and page are set below
    bool paged;
  } cases[] = {
      {"page_text", json::object(), true},
      {"page_links", json::object(), true},
      {"document_outline", json::object(), false},
      {"document_meta", json::object(), false},
      {"document_signatures", json::object(), false},
      {"document_comments", json::object(), false},
      {"list_objects", json::object(), true},
      {"object_info", {{"index", 0}}, true},
      {"objects_info", {{"indices", {0}}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // `page` is set for the document-wide commands too, so these also show that an argument they
    // have no use for is ignored.
    json args = c.args;
    args["docId"] = 9;
    args["page"] = 0;
    EXPECT_EQ(error(c.command, args), closed);
    if (!c.paged) continue;
    // Now the document is right and the page alone is wrong: the file has one page, index 0, and
    // the message repeats the index 1 as it was sent.
    args["docId"] = id;
    args["page"] = 1;
    EXPECT_EQ(error(c.command, args), no_page);
  }
  // Nothing stayed locked: the document still answers.
  EXPECT_EQ(ok("list_objects", {{"docId", id}, {"page", 0}}).size(), 3u);
}

// No document is open in this test, so a command that looked up its document before reading its
// arguments would answer an error, not the refusal expected here. The empty argument object lacks
// both keys and is refused for `docId`, the one read first.
TEST_F(ReadingCommands, ArgumentsAreReadBeforeAnythingRuns) {
  struct Case {
    const char* command;
    const char* args;
    const char* refusal;
  } cases[] = {
      {"page_text", R"({"docId":1})",
       "invalid args `page` for command `page_text`: command page_text missing required key page"},
      {"page_text", R"({})",
       "invalid args `docId` for command `page_text`: command page_text missing required key docId"},
      {"document_meta", R"({"docId":"1"})",
       "invalid args `docId` for command `document_meta`: invalid type: string \"1\", expected u32"},
      {"list_objects", R"({"docId":1,"page":0,"brief":"yes"})",
       "invalid args `brief` for command `list_objects`: invalid type: string \"yes\", expected a boolean"},
      {"object_info", R"({"docId":1,"page":0,"index":-1})",
       "invalid args `index` for command `object_info`: invalid value: integer `-1`, expected u32"},
      {"objects_info", R"({"docId":1,"page":0,"indices":[1.5]})",
       "invalid args `indices` for command `objects_info`: invalid type: floating point `1.5`, expected u32"},
  };
  for (const auto& c : cases) {
    // The arguments go in as raw text, straight to `dispatch`, because the kind of the answer
    // matters as much as its body.
    Answer a = dispatch(state, c.command, c.args);
    EXPECT_EQ(a.kind, Answer::Kind::Refusal) << c.command << " " << c.args;
    EXPECT_EQ(a.body, c.refusal) << c.command << " " << c.args;
  }
}

}  // namespace
}  // namespace quorvan::host
