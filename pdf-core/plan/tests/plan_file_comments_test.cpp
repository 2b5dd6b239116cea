// Comments the source file already holds, changed by a plan: done marks written and taken back, a callout
// rewritten with its appearance drawn anew, a note taken off with its pop-up and its replies; judged by
// qpdf, poppler and mupdf, and by the comments reader on the saved file.

#include <gtest/gtest.h>

#include <fstream>

#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/tests/plan_test_support.h"
#include "pdf-core/reading/comments.h"

namespace quorvan::plan::test {
namespace {

constexpr std::uint64_t kWhen = 1704164645000;  // 2024-01-02 03:04:05 UTC

class PlanFileComments : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::use_dev_pdfium();
    for (const char* tool : {"qpdf", "mutool", "pdftoppm", "pdfinfo"})
      if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  }
  std::uint32_t open_bytes(const std::string& bytes, const char* name) {
    const fs::path file = dir / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return s.open(file);
  }
  Session s;
  testkit::TempDir dir;
};

std::string annot(const std::string& body) { return "<< /Type /Annot " + body + " >>"; }

// Page 1 (object 3): note A (5, named "note-a") with its pop-up (6), callout B (7, drawn as a red box by its
// old appearance 15) with its pop-up (8), a reply to A (9) and a reply to that reply (10). Page 2 (4):
// note C (11) marked done by reply 12, and note D (13).
std::string review_fixture() {
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> /Contents 14 0 R ";
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      page + "/Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >>",
      page + "/Annots [11 0 R 12 0 R 13 0 R] >>",
      annot("/Subtype /Text /Rect [20 250 40 270] /Contents (alpha) /NM (note-a) /Popup 6 0 R /C [1 0 0] /P 3 0 R"),
      annot("/Subtype /Popup /Rect [50 200 150 260] /Parent 5 0 R /P 3 0 R"),
      annot("/Subtype /FreeText /Rect [60 60 240 120] /Contents (old text) /RC (<body><p>old text</p></body>) "
            "/DA (0 0 1 rg /Helv 11 Tf) /Popup 8 0 R /AP << /N 15 0 R >> /F 4 /P 3 0 R"),
      annot("/Subtype /Popup /Rect [200 200 290 260] /Parent 7 0 R /P 3 0 R"),
      annot("/Subtype /Text /Rect [20 250 40 270] /IRT 5 0 R /Contents (answer) /P 3 0 R"),
      annot("/Subtype /Text /Rect [20 250 40 270] /IRT 9 0 R /Contents (answer to the answer) /P 3 0 R"),
      annot("/Subtype /Text /Rect [20 20 40 40] /Contents (gamma) /P 4 0 R"),
      annot("/Subtype /Text /Rect [0 0 0 0] /F 2 /IRT 11 0 R /StateModel (Review) /State (Completed) "
            "/M (D:20230102030405Z) /P 4 0 R"),
      annot("/Subtype /Text /Rect [60 20 80 40] /Contents (delta) /P 4 0 R"),
      testkit::pdf_stream(""),
      testkit::pdf_stream("1 0 0 rg 60 60 180 60 re f", "/Type /XObject /Subtype /Form /BBox [60 60 240 120]"),
  });
}

std::string subtype_of(const nlohmann::json& a) { return a.value("/Subtype", std::string()); }

TEST_F(PlanFileComments, DoneRewrittenAndRemovedAsOtherReadersSeeThem) {
  const auto doc = open_bytes(review_fixture(), "review.pdf");
  EditPlan plan;
  plan.pages = {page_of(doc, 0), page_of(doc, 1)};
  FileCommentEdit remove_a{0, 0, FileCommentKind::Note, "note-a"};
  remove_a.remove = true;
  FileCommentEdit rewrite_b{0, 2, FileCommentKind::Callout};
  rewrite_b.contents = "Новый текст";
  FileCommentEdit reopen_c{1, 0, FileCommentKind::Note};
  reopen_c.done = false;
  FileCommentEdit tick_d{1, 2, FileCommentKind::Note};
  tick_d.done = true;
  tick_d.done_at = kWhen;
  tick_d.author = "Анна";
  plan.file_comments = {remove_a, rewrite_b, reopen_c, tick_d};
  // A note placed in the same save gets its reply by index, before the file's comments move.
  Annotation placed{AnnotationKind::Note, 1, 0.5f, 0.5f, 0, 0, {0, 128, 0}, 1, "новая", {}};
  placed.done = true;
  plan.annotations = {placed};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  ASSERT_TRUE(qpdf_check_ok(out));
  const std::string info = testkit::run_tool("pdfinfo " + testkit::quote(out)).out;
  EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;

  // Page 1: the callout and its pop-up are all that is left, the pop-up still the callout's.
  const auto first = annotations_with_refs(out, 0);
  ASSERT_EQ(first.size(), 2u);
  const auto& [callout_ref, callout] = first[0];
  EXPECT_EQ(subtype_of(callout), "/FreeText");
  EXPECT_EQ(callout["/Contents"], "u:Новый текст");
  EXPECT_FALSE(callout.contains("/RC"));
  EXPECT_TRUE(callout.contains("/AP"));
  EXPECT_EQ(subtype_of(first[1].second), "/Popup");
  EXPECT_EQ(first[1].second["/Parent"], callout_ref);
  EXPECT_EQ(callout["/Popup"], first[1].first);
  // Nothing of the removed note stays anywhere in the file, nor the tag the save carried between its steps.
  const std::string all = uncompressed(out);
  for (const char* gone : {"alpha", "note-a", "(answer)", "answer to the answer", "QuorvanFileEdit"})
    EXPECT_EQ(all.find(gone), std::string::npos) << gone;

  // Page 2: C's done reply is gone, D has one that mupdf reads too, the placed note has its own.
  const auto second = annotations_with_refs(out, 1);
  std::map<std::string, std::string> contents_of;  // reference -> contents
  for (const auto& [ref, a] : second) contents_of[ref] = a.value("/Contents", std::string());
  std::vector<std::string> answered;
  for (const auto& [ref, a] : second) {
    if (!a.contains("/IRT")) continue;
    EXPECT_EQ(a["/State"], "u:Completed");
    answered.push_back(contents_of[a["/IRT"].get<std::string>()]);
    if (contents_of[a["/IRT"].get<std::string>()] == "u:delta") {
      EXPECT_EQ(a["/M"], "u:D:20240102030405Z00'00'");
      EXPECT_EQ(a["/T"], "u:Анна");
      const std::string number = ref.substr(0, ref.find(' '));
      const std::string shown = testkit::run_tool("mutool show " + testkit::quote(out) + " " + number).out;
      EXPECT_NE(shown.find("/IRT " + a["/IRT"].get<std::string>()), std::string::npos) << shown;
    }
  }
  std::sort(answered.begin(), answered.end());
  EXPECT_EQ(answered, (std::vector<std::string>{"u:delta", "u:новая"}));

  // The reader finds the same state again in the saved file.
  std::ifstream in(out, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const auto comments = core::comments_in_bytes(bytes, std::nullopt);
  ASSERT_EQ(comments.size(), 4u);
  EXPECT_EQ(comments[0].contents, "Новый текст");
  EXPECT_EQ(comments[1].contents, "gamma");
  EXPECT_FALSE(comments[1].done);
  EXPECT_EQ(comments[2].contents, "delta");
  EXPECT_TRUE(comments[2].done);
  EXPECT_EQ(comments[2].done_at, kWhen);

  // The callout is drawn anew by both readers: blue frame and text where the old appearance was red.
  const Area box{0.2f, 0.2f, 0.6f, 0.2f};
  fs::create_directories(dir / "before");
  for (auto render : {render_poppler, render_mupdf}) {
    const auto before = render(dir / "review.pdf", 1, dir / "before");
    const auto picture = render(out, 1, dir.path());
    ASSERT_TRUE(before && picture);
    EXPECT_GT(pixels_near(*before, box, {255, 0, 0}), 1000);
    EXPECT_GT(pixels_near(*picture, box, {0, 0, 255}, 120), 100);
    EXPECT_EQ(pixels_near(*picture, box, {255, 0, 0}), 0);
  }
}

// Outside the file's own order: a note listed on two pages, a pop-up that belongs to another note, replies
// that answer each other in a loop, a page without /Annots.
std::string hostile_fixture() {
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> ";
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      page + "/Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R] >>",
      page + "/Annots [6 0 R] >>",
      page + ">>",
      annot("/Subtype /Text /Rect [20 250 40 270] /Contents (shared) /Popup 7 0 R"),
      annot("/Subtype /Popup /Rect [50 200 150 260] /Parent 8 0 R"),
      annot("/Subtype /Text /Rect [60 250 80 270] /Contents (owner) /Popup 7 0 R"),
      annot("/Subtype /Text /Rect [0 0 0 0] /IRT 10 0 R /StateModel (Review) /State (Completed)"),
      annot("/Subtype /Text /Rect [0 0 0 0] /IRT 9 0 R /Contents (loop)"),
      annot("/Subtype /Text /Rect [0 0 0 0] /IRT 6 0 R /Contents (to shared)"),
  });
}

TEST_F(PlanFileComments, HostileLinksNeitherHangNorTakeOthersAlong) {
  const auto doc = open_bytes(hostile_fixture(), "hostile.pdf");
  EditPlan plan;
  plan.pages = {page_of(doc, 0), page_of(doc, 1), page_of(doc, 2)};
  FileCommentEdit remove_shared{0, 0, FileCommentKind::Note};
  remove_shared.remove = true;
  plan.file_comments = {remove_shared};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  ASSERT_TRUE(qpdf_check_ok(out));
  std::vector<std::string> left;
  for (const auto& a : qpdf_annotations(out, 0)) left.push_back(a.value("/Contents", subtype_of(a)));
  // The shared note and its reply go; the pop-up stays with its owner; the loop stays as it was.
  EXPECT_EQ(left, (std::vector<std::string>{"/Popup", "u:owner", "/Text", "u:loop"}));
  EXPECT_TRUE(qpdf_annotations(out, 1).empty());  // gone from the other page that listed it too
  const std::string drawn = testkit::run_tool("mutool draw -q -o /dev/null " + testkit::quote(out) + " 2>&1").out;
  EXPECT_EQ(drawn.find("error"), std::string::npos) << drawn;

  // Changes that no longer fit the file are refused, and no file is written.
  struct Refused {
    const char* name;
    FileCommentEdit edit;
    const char* message;
  } refused[] = {
      {"past the page's list", {0, 6, FileCommentKind::Note}, "его нет на странице"},
      {"a pop-up named as a note", {0, 1, FileCommentKind::Note}, "на его месте другое"},
      {"a note named as a callout", {0, 2, FileCommentKind::Callout}, "на его месте другое"},
      {"a reply named as a note", {0, 5, FileCommentKind::Note}, "на его месте другое"},
      {"another name", {0, 2, FileCommentKind::Note, "someone-else"}, "на его месте другое"},
      {"a page without a list", {2, 0, FileCommentKind::Note}, "его нет на странице"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EditPlan bad = plan;
    bad.file_comments = {c.edit};
    const fs::path target = dir / (std::string(c.name) + ".pdf");
    auto result = s.apply(bad, target);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, core::ErrorKind::Malformed);
    EXPECT_NE(result.error().text.find(c.message), std::string::npos) << result.error().text;
    EXPECT_FALSE(fs::exists(target));
  }
  // The one object on two pages, named from each: one comment named twice.
  EditPlan twice = plan;
  twice.file_comments = {{0, 0, FileCommentKind::Note, {}, "a"}, {1, 0, FileCommentKind::Note, {}, "b"}};
  auto result = s.apply(twice, dir / "twice.pdf");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().text.find("названо в плане дважды"), std::string::npos) << result.error().text;
  // The same place twice is refused before any PDF work.
  twice.file_comments = {{0, 0, FileCommentKind::Note}, {0, 0, FileCommentKind::Note}};
  result = s.apply(twice, dir / "twice.pdf");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().text.find("названо в плане дважды"), std::string::npos) << result.error().text;
}

// A cover over a comment being rewritten takes it away: the save goes through without it.
TEST_F(PlanFileComments, ACommentUnderACoverIsGoneNotAFailure) {
  const auto doc = open_bytes(review_fixture(), "review.pdf");
  EditPlan plan;
  plan.pages = {page_of(doc, 0), page_of(doc, 1)};
  FileCommentEdit tick_c{1, 0, FileCommentKind::Note};
  tick_c.done = true;
  FileCommentEdit rewrite_d{1, 2, FileCommentKind::Note};
  rewrite_d.contents = "дельта";
  plan.file_comments = {tick_c, rewrite_d};
  plan.markups = {{MarkupKind::Cover, 1, 0.0f, 0.0f, 0.15f, 0.15f, {0, 0, 0}, 1}};  // over C (20..40 pt)
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  ASSERT_TRUE(qpdf_check_ok(out));
  std::vector<std::string> left;
  for (const auto& a : qpdf_annotations(out, 1)) left.push_back(a.value("/Contents", std::string()));
  EXPECT_EQ(left, (std::vector<std::string>{"u:дельта"}));
}

// A comment that already carries the key the save tags comments with (left by an earlier save, or written by
// anyone) is neither taken for the plan's nor refused: the plan changes the comments it names.
TEST_F(PlanFileComments, AMarkAlreadyInTheFileIsNotTheSaves) {
  std::string fixture = review_fixture();
  const std::string note_a = "/Contents (alpha) /NM (note-a)";
  fixture.replace(fixture.find(note_a), note_a.size(), "/Contents (alpha) /NM (note-a) /QuorvanFileEdit (0)");
  // The table's offsets shift after note A: the file is written anew from its objects by qpdf.
  const fs::path shifted = dir / "shifted.pdf", marked = dir / "marked.pdf";
  std::ofstream(shifted, std::ios::binary) << fixture;
  ASSERT_EQ(
      testkit::run_tool("qpdf " + testkit::quote(shifted) + " " + testkit::quote(marked) + " 2>/dev/null").exit_code %
          3,
      0);
  const auto doc = s.open(marked);
  struct Case {
    const char* name;
    FileCommentEdit edit;
    const char* gone;  // the comment's text
    const char* kept;
  } cases[] = {
      {"another comment removed", {1, 2, FileCommentKind::Note}, "(delta)", "(alpha)"},
      {"the marked comment removed", {0, 0, FileCommentKind::Note, "note-a"}, "(alpha)", "(delta)"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.edit.remove = true;
    EditPlan plan;
    plan.pages = {page_of(doc, 0), page_of(doc, 1)};
    plan.file_comments = {c.edit};
    const fs::path out = dir / "out.pdf";
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    ASSERT_TRUE(qpdf_check_ok(out));
    const std::string all = uncompressed(out);
    EXPECT_EQ(all.find(c.gone), std::string::npos);
    EXPECT_NE(all.find(c.kept), std::string::npos);
  }
}

}  // namespace
}  // namespace quorvan::plan::test
