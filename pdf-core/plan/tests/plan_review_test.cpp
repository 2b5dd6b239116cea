// Comments marked done in a plan: the saved file answers each with a hidden Completed reply that points at
// it, as qpdf, mupdf and poppler read the file, and the comments reader finds them done again.

#include <gtest/gtest.h>

#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/tests/plan_test_support.h"
#include "pdf-core/reading/comments.h"

namespace quorvan::plan::test {
namespace {
using testkit::corpus;

class PlanReview : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::use_dev_pdfium();
    for (const char* tool : {"qpdf", "mutool", "pdftoppm"})
      if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  }
  Session s;
  testkit::TempDir dir;
};

TEST_F(PlanReview, CommentsMarkedDoneGetACompletedReplyPointingAtThem) {
  const auto a = s.open(corpus("text-latex-4pages.pdf"));
  EditPlan plan;
  plan.pages = {page_of(a, 0), page_of(a, 1), page_of(a, 2)};
  constexpr std::uint64_t kWhen = 1704164645000;  // 2024-01-02 03:04:05 UTC
  Annotation done_note{AnnotationKind::Note, 0, 0.2f, 0.8f, 0, 0, {255, 200, 0}, 1, "проверить", "Анна"};
  done_note.done = true;
  done_note.done_at = kWhen;
  Annotation open_note{AnnotationKind::Note, 0, 0.5f, 0.8f, 0, 0, {255, 200, 0}, 1, "открыто", {}};
  Annotation done_highlight{AnnotationKind::Highlight, 1, 0.1f, 0.5f, 0.2f, 0.03f, {255, 255, 0}, 0.45f, "так", {}};
  done_highlight.done = true;  // no time: the save's
  plan.annotations = {done_note, open_note, done_highlight};
  // A callout with a tip is followed by its arrow: the reply must answer the callout, not the arrow.
  Callout callout{2, 0.55f, 0.80f, 0.25f, 0.08f, FractionPoint{0.30f, 0.50f}, {0, 0, 255}, "уточнить", {}};
  callout.done = true;
  callout.done_at = kWhen;
  plan.callouts = {callout};
  const fs::path out = dir / "out.pdf";
  ASSERT_TRUE(s.apply(plan, out));
  ASSERT_TRUE(qpdf_check_ok(out));

  struct Expect {
    std::size_t page;
    const char* subtype;
    const char* contents;  // of the comment answered
    const char* date;      // of the reply; null: any
  } expected[] = {
      {0, "/Text", "u:проверить", "u:D:20240102030405Z00'00'"},
      {1, "/Highlight", "u:так", nullptr},
      {2, "/FreeText", "u:уточнить", "u:D:20240102030405Z00'00'"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.page);
    const auto annots = annotations_with_refs(out, e.page);
    std::vector<std::pair<std::string, nlohmann::json>> replies;
    for (const auto& [ref, a] : annots)
      if (a.contains("/IRT")) replies.emplace_back(ref, a);
    ASSERT_EQ(replies.size(), 1u);
    const auto& [reply_ref, reply] = replies[0];
    EXPECT_EQ(reply["/Subtype"], "/Text");
    EXPECT_EQ(reply["/StateModel"], "u:Review");
    EXPECT_EQ(reply["/State"], "u:Completed");
    EXPECT_EQ(reply["/F"], 2);  // hidden: no reader draws it
    if (e.date) {
      EXPECT_EQ(reply["/M"], e.date);
    }
    const std::string target = reply["/IRT"].get<std::string>();
    auto answered = std::find_if(annots.begin(), annots.end(), [&](const auto& x) { return x.first == target; });
    ASSERT_NE(answered, annots.end());
    EXPECT_EQ(answered->second["/Subtype"], e.subtype);
    EXPECT_EQ(answered->second["/Contents"], e.contents);
    // mupdf reads the same reply and the same link
    const std::string number = reply_ref.substr(0, reply_ref.find(' '));
    const std::string shown = testkit::run_tool("mutool show " + testkit::quote(out) + " " + number).out;
    EXPECT_NE(shown.find("/IRT " + target), std::string::npos) << shown;
    EXPECT_NE(shown.find("/State (Completed)"), std::string::npos) << shown;
  }
  EXPECT_EQ(annotations_with_refs(out, 0).size(), 3u);  // two notes, one reply: the open note has none

  // The reply draws nothing: poppler's and mupdf's pictures of page 1 are those of the same plan unmarked.
  EditPlan unmarked = plan;
  for (auto& x : unmarked.annotations) x.done = false;
  unmarked.callouts[0].done = false;
  const fs::path plain = dir / "plain.pdf";
  ASSERT_TRUE(s.apply(unmarked, plain));
  fs::create_directories(dir / "marked");
  fs::create_directories(dir / "plain");
  for (auto render : {render_poppler, render_mupdf}) {
    const auto marked_picture = render(out, 1, dir / "marked");
    const auto plain_picture = render(plain, 1, dir / "plain");
    ASSERT_TRUE(marked_picture && plain_picture);
    EXPECT_TRUE(marked_picture->rgb == plain_picture->rgb);
  }

  // Read back from the reopened file: done with their times, the open note not done.
  const auto reopened = s.open(out);
  auto doc = s.registry.get(reopened);
  ASSERT_TRUE(doc);
  auto source = core::comment_source_of(**doc);
  ASSERT_TRUE(source);
  const auto comments = core::comments_in_bytes(source->bytes, source->password);
  std::vector<std::tuple<std::uint32_t, std::string, std::string, bool>> seen;
  for (const auto& c : comments) seen.emplace_back(c.page, c.kind, c.contents, c.done);
  EXPECT_EQ(seen,
            (std::vector<std::tuple<std::uint32_t, std::string, std::string, bool>>{
                {0, "note", "проверить", true}, {0, "note", "открыто", false}, {2, "callout", "уточнить", true}}));
  EXPECT_EQ(comments[0].done_at, kWhen);
  EXPECT_EQ(comments[0].author, "Анна");
  EXPECT_EQ(comments[2].done_at, kWhen);

  // Saved again through a plan of its own, the file keeps the replies and what they point at.
  EditPlan again;
  again.pages = {page_of(reopened, 0), page_of(reopened, 1), page_of(reopened, 2)};
  const fs::path twice = dir / "twice.pdf";
  ASSERT_TRUE(s.apply(again, twice));
  ASSERT_TRUE(qpdf_check_ok(twice));
  std::vector<std::pair<std::string, bool>> kept;
  for (const auto& c : core::comments_in_bytes(testkit::read_file(twice), std::nullopt))
    kept.emplace_back(c.contents, c.done);
  EXPECT_EQ(kept,
            (std::vector<std::pair<std::string, bool>>{{"проверить", true}, {"открыто", false}, {"уточнить", true}}));
}

// A copy of an encrypted file stays encrypted and still gets what the passes over the saved bytes add:
// the done mark's reply and the callout's font. A signed one gets them in an encrypted update section after
// its bytes.
TEST_F(PlanReview, AnEncryptedFileGetsItsRepliesAndFontsToo) {
  struct Case {
    const char* name;
    const char* source;   // a corpus file, encrypted for the case
    const char* encrypt;  // qpdf's key length and options
    const char* user;     // the password the file opens with; empty: none asked
    const char* kind;     // what qpdf --show-encryption says of the copy
  } cases[] = {
      {"a password to open", "text-latex-4pages.pdf", "256", "secret", "R = 6"},
      {"only an owner password", "text-latex-4pages.pdf", "256", "", "R = 6"},
      {"signed, AES 256", "sig-single-detached.pdf", "256", "secret", "R = 6"},
      {"signed, RC4 128", "sig-single-detached.pdf", "128 --use-aes=n", "secret", "R = 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path src = dir / "locked.pdf";
    const bool signed_file = std::string_view(c.source).starts_with("sig-");
    const std::optional<std::string> password = *c.user ? std::optional<std::string>(c.user) : std::nullopt;
    const auto a =
        s.open_encrypted(corpus(c.source), src, std::string("'") + c.user + "' owner " + c.encrypt, password);
    ASSERT_NE(a, 0u);
    EditPlan plan;
    const std::uint32_t pages = signed_file ? 1 : 4;
    for (std::uint32_t p = 0; p < pages; ++p) plan.pages.push_back(page_of(a, p));
    Callout callout{0, 0.55f, 0.80f, 0.25f, 0.08f, {}, {0, 0, 255}, "\u0443\u0442\u043e\u0447\u043d\u0438\u0442\u044c",
                    {}};
    callout.done = true;
    plan.callouts = {callout};
    const fs::path out = dir / "out.pdf";
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    if (signed_file) {
      const std::string before = testkit::read_file(src), after = testkit::read_file(out);
      EXPECT_EQ(after.substr(0, before.size()), before);
    }
    EXPECT_NE(testkit::run_tool("qpdf --show-encryption --password=" + std::string(c.user) + " " + testkit::quote(out))
                  .out.find(c.kind),
              std::string::npos);
    EXPECT_EQ(testkit::run_tool("qpdf --check --password=" + std::string(c.user) + " " + testkit::quote(out) + " 2>&1")
                  .exit_code,
              0);
    const fs::path open_copy = dir / "open.pdf";
    ASSERT_EQ(testkit::run_tool("qpdf --password=" + std::string(c.user) + " --decrypt " + testkit::quote(out) + " " +
                                testkit::quote(open_copy))
                  .exit_code,
              0);
    ASSERT_TRUE(qpdf_check_ok(open_copy));
    int replies = 0;
    for (const auto& [ref, an] : annotations_with_refs(open_copy, 0))
      replies += an.contains("/IRT") && an["/State"] == "u:Completed";
    EXPECT_EQ(replies, 1);
    EXPECT_NE(
        testkit::run_tool("qpdf --json --json-key=qpdf " + testkit::quote(open_copy)).out.find("/QuorvanNoteFont"),
        std::string::npos);
    // poppler and mupdf read the encrypted file itself: the callout's blue is on the page.
    const std::string pw = testkit::quote(c.user);
    testkit::run_tool("pdftoppm -upw " + pw + " -r 72 -singlefile -f 1 -l 1 " + testkit::quote(out) + " " +
                      testkit::quote(dir / "poppler") + " 2>/dev/null");
    testkit::run_tool("mutool draw -q -p " + pw + " -r 72 -o " + testkit::quote(dir / "mupdf.ppm") + " " +
                      testkit::quote(out) + " 1 2>/dev/null");
    for (const fs::path& picture : {dir / "poppler.ppm", dir / "mupdf.ppm"}) {
      const auto ppm = read_ppm(picture);
      ASSERT_TRUE(ppm) << picture;
      int blue = 0;
      for (std::size_t i = 0; i + 2 < ppm->rgb.size(); i += 3)
        blue += static_cast<unsigned char>(ppm->rgb[i]) < 80 && static_cast<unsigned char>(ppm->rgb[i + 1]) < 80 &&
                static_cast<unsigned char>(ppm->rgb[i + 2]) > 160;
      EXPECT_GT(blue, 20) << picture;
      fs::remove(picture);
    }
  }
}

}  // namespace
}  // namespace quorvan::plan::test
