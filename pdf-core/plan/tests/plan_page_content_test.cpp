// What a save leaves of the pages' own content: annotations (marks, notes, drawings, callouts) live in the
// pages' /Annots with appearances of their own, so the content streams stay byte for byte as the source
// has them; a phase that changes page objects (a cover) changes the content of its page alone.

// qpdf's handles are shared pointers throughout.
#define POINTERHOLDER_TRANSITION 4

#include <gtest/gtest.h>

#include <functional>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/tests/plan_test_support.h"

namespace quorvan::plan::test {
namespace {
using testkit::corpus;

// Every page's content, its streams decoded and joined, as qpdf reads them.
std::vector<std::string> page_contents(const fs::path& pdf) {
  QPDF q;
  q.setSuppressWarnings(true);
  q.processFile(pdf.c_str());
  std::vector<std::string> out;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
    Pl_Buffer buffer("content");
    page.pipeContents(&buffer);
    auto bytes = buffer.getBufferSharedPointer();
    out.emplace_back(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
  }
  return out;
}

std::string mupdf_text(const fs::path& pdf, int page_from1) {
  return testkit::run_tool("mutool draw -q -F txt -o - " + testkit::quote(pdf) + " " + std::to_string(page_from1) +
                           " 2>/dev/null")
      .out;
}

class PlanPageContent : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::use_dev_pdfium();
    for (const char* tool : {"qpdf", "pdftotext", "mutool"})
      if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  }
  Session s;
  testkit::TempDir dir;
};

// Each kind of annotation on its own, and all of them at once, on a plain file, a file of turned and cropped
// pages and the Cyrillic one, written as an update after the source's bytes or, with a page turned, anew.
TEST_F(PlanPageContent, AnnotationsLeaveEveryPageContentAsTheSourceHasIt) {
  struct Case {
    const char* what;
    std::function<void(EditPlan&)> add;
  };
  const Annotation highlight{AnnotationKind::Highlight, 0, 0.1f, 0.7f, 0.3f, 0.03f, {255, 255, 0}, 0.5f, "", {}};
  const Annotation note{AnnotationKind::Note, 1, 0.5f, 0.5f, 0, 0, {255, 200, 0}, 1, "заметка", "Автор"};
  const Ink ink{1, {{{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.1f}}}, {255, 0, 0}, 2, 1, false};
  const Callout callout{0, 0.55f, 0.2f, 0.3f, 0.06f, FractionPoint{0.4f, 0.1f}, {0, 0, 255}, "выноска", {}, {}};
  const std::vector<Case> cases = {
      {"highlight", [&](EditPlan& p) { p.annotations = {highlight}; }},
      {"note", [&](EditPlan& p) { p.annotations = {note}; }},
      {"ink", [&](EditPlan& p) { p.inks = {ink}; }},
      {"callout", [&](EditPlan& p) { p.callouts = {callout}; }},
      {"all of them",
       [&](EditPlan& p) {
         p.annotations = {highlight, note};
         p.inks = {ink};
         p.callouts = {callout};
       }},
      // A turn rewrites the file through PDFium instead of adding an update to it: the pages' content
      // still stays as it was.
      {"all of them, the fourth page turned",
       [&](EditPlan& p) {
         p.annotations = {highlight, note};
         p.inks = {ink};
         p.callouts = {callout};
         p.pages[3].rotation_deg = 90;
       }},
  };
  int n = 0;
  for (const char* name : {"text-latex-4pages.pdf", "boxes-crop-and-rotate-8p.pdf", "cyrillic-ugost2008-28p.pdf"}) {
    const fs::path source = corpus(name);
    const auto before = page_contents(source);
    const std::uint32_t id = s.open(source);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.what);
      EditPlan plan;
      for (std::uint32_t i = 0; i < before.size(); ++i) plan.pages.push_back(page_of(id, i));
      c.add(plan);
      const fs::path out = dir.path() / ("out" + std::to_string(n++) + ".pdf");
      auto saved = s.apply(plan, out);
      ASSERT_TRUE(saved.has_value()) << core::core_error_display(saved.error());
      EXPECT_TRUE(qpdf_check_ok(out));
      EXPECT_EQ(page_contents(out), before);
      // What the readers take from the pages is theirs as before: only annotations came.
      for (int page : {1, 2}) {
        EXPECT_EQ(pdftotext_page(out, page), pdftotext_page(source, page)) << "page " << page;
        EXPECT_EQ(mupdf_text(out, page), mupdf_text(source, page)) << "page " << page;
      }
      std::size_t made = qpdf_annotations(out, 0).size() + qpdf_annotations(out, 1).size();
      std::size_t had = qpdf_annotations(source, 0).size() + qpdf_annotations(source, 1).size();
      EXPECT_GT(made, had);
    }
  }
}

// A cover changes what its page draws: that page's content is written anew, every other page's stays.
TEST_F(PlanPageContent, ACoverRewritesTheContentOfItsPageAlone) {
  const fs::path source = corpus("text-latex-4pages.pdf");
  const auto before = page_contents(source);
  const std::uint32_t id = s.open(source);
  EditPlan plan;
  for (std::uint32_t i = 0; i < before.size(); ++i) plan.pages.push_back(page_of(id, i));
  plan.markups = {Markup{MarkupKind::Cover, 1, 0.1f, 0.5f, 0.3f, 0.05f, {0, 0, 0}, 1}};
  plan.annotations = {Annotation{AnnotationKind::Highlight, 2, 0.1f, 0.7f, 0.3f, 0.03f, {255, 255, 0}, 0.5f, "", {}}};
  const fs::path out = dir.path() / "covered.pdf";
  auto saved = s.apply(plan, out);
  ASSERT_TRUE(saved.has_value()) << core::core_error_display(saved.error());
  EXPECT_TRUE(qpdf_check_ok(out));
  const auto after = page_contents(out);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i == 1) {
      EXPECT_NE(after[i], before[i]);
    } else {
      EXPECT_EQ(after[i], before[i]) << "page " << i + 1;
      EXPECT_EQ(mupdf_text(out, static_cast<int>(i) + 1), mupdf_text(source, static_cast<int>(i) + 1));
    }
  }
}

}  // namespace
}  // namespace quorvan::plan::test
