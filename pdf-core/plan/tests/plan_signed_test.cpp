// Saves of signed documents: additions are written as an update after the signed bytes, so that every
// signature still verifies in poppler's pdfsig; the update itself passes qpdf and renders in poppler and mupdf.

#include <gtest/gtest.h>

#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/tests/plan_test_support.h"

namespace quorvan::plan::test {
namespace {
using testkit::corpus;

// How many signatures pdfsig lists, and how many of them it finds valid.
std::pair<int, int> signatures_valid(const fs::path& pdf) {
  const std::string out = testkit::run_tool("pdfsig " + testkit::quote(pdf) + " 2>&1").out;
  auto count = [&](std::string_view what) {
    int n = 0;
    for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  return {count("Signature #"), count("Signature is Valid")};
}

TEST(SignedSaves, AdditionsKeepEverySignatureValid) {
  testkit::use_dev_pdfium();
  for (const char* tool : {"qpdf", "pdfsig", "pdftoppm"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  Session s;
  testkit::TempDir dir;
  const Annotation highlight{AnnotationKind::Highlight, 0, 0.1f, 0.1f, 0.3f, 0.05f, {255, 200, 0}, 0.5f, "", {}};
  const Annotation note{AnnotationKind::Note, 0, 0.8f, 0.8f, 0, 0, {0, 200, 200}, 1, "заметка", {}};
  struct Case {
    const char* file;
    std::vector<Annotation> annotations;
    std::vector<Ink> inks;
  } cases[] = {
      {"sig-two-signatures-incremental.pdf", {highlight, note}, {}},
      {"sig-certified-docmdp.pdf", {note}, {Ink{0, {{{0.1f, 0.5f}, {0.3f, 0.6f}}}, {255, 0, 0}, 2, 1, false}}},
      {"sig-single-detached.pdf", {highlight}, {}},
  };
  for (const auto& c : cases) {
    const fs::path src = corpus(c.file);
    const auto [signatures, valid] = signatures_valid(src);
    ASSERT_GT(signatures, 0) << c.file;
    ASSERT_EQ(valid, signatures) << c.file;
    const auto id = s.open(src);
    const int pages = std::stoi(testkit::run_tool("qpdf --show-npages " + testkit::quote(src)).out);
    EditPlan plan;
    for (int p = 0; p < pages; ++p) plan.pages.push_back(page_of(id, static_cast<std::uint32_t>(p)));
    plan.annotations = c.annotations;
    plan.inks = c.inks;
    const fs::path out = dir / (std::string("saved-") + c.file);
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << c.file << ": " << core::core_error_display(r.error());
    // The signed bytes come first, unchanged.
    const std::string before = testkit::read_file(src), after = testkit::read_file(out);
    ASSERT_GT(after.size(), before.size()) << c.file;
    EXPECT_EQ(after.substr(0, before.size()), before) << c.file;
    EXPECT_EQ(signatures_valid(out), std::make_pair(signatures, signatures)) << c.file;
    EXPECT_TRUE(qpdf_check_ok(out)) << c.file;
    EXPECT_EQ(qpdf_annotations(out, 0).size(), qpdf_annotations(src, 0).size() + c.annotations.size() + c.inks.size())
        << c.file;
    EXPECT_TRUE(render_poppler(out, 1, dir.path())) << c.file;
    if (testkit::tool_available("mutool")) {
      EXPECT_TRUE(render_mupdf(out, 1, dir.path())) << c.file;
    }
  }
}

TEST(SignedSaves, WhichPlansOnlyAdd) {
  const EditPlan base{{page_of(1, 0), page_of(1, 1)}};
  struct Case {
    const char* name;
    void (*change)(EditPlan&);
    bool only_adds;
  } cases[] = {
      {"nothing", [](EditPlan&) {}, true},
      {"an annotation", [](EditPlan& p) { p.annotations.push_back({}); }, true},
      {"a fill", [](EditPlan& p) { p.fills.push_back({"f", "x"}); }, true},
      {"a stamp", [](EditPlan& p) { p.stamps.push_back({}); }, true},
      {"a highlight markup", [](EditPlan& p) { p.markups.push_back({MarkupKind::Highlight}); }, true},
      {"a cover", [](EditPlan& p) { p.markups.push_back({MarkupKind::Cover}); }, false},
      {"a turn", [](EditPlan& p) { p.pages[1].rotation_deg = 90; }, false},
      {"a whole turn", [](EditPlan& p) { p.pages[1].rotation_deg = 360; }, true},
      {"an object edit", [](EditPlan& p) { p.objects.push_back({}); }, false},
      {"numbering", [](EditPlan& p) { p.numbering = Numbering{}; }, false},
      {"a crop", [](EditPlan& p) { p.crop = Crop{}; }, false},
  };
  for (const auto& c : cases) {
    EditPlan plan = base;
    c.change(plan);
    EXPECT_EQ(plan_only_adds(plan), c.only_adds) << c.name;
  }
}

}  // namespace
}  // namespace quorvan::plan::test
