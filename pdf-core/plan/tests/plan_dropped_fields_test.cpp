// Pages deleted from a form take their fields with them: the form's field tree keeps only fields with a
// widget on a kept page, and the values typed into the others are gone from the file, as qpdf reads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/tests/plan_test_support.h"

namespace quorvan::plan::test {
namespace {
using testkit::corpus;

class DroppedFormPages : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::use_dev_pdfium();
    for (const char* tool : {"qpdf", "mutool", "pdftoppm"})
      if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  }
  Session s;
  testkit::TempDir dir;
};

// The form's field tree as qpdf reads the objects: the full names of its terminal fields, and how many of
// its widgets no page holds and how many fields its calculation order names.
struct FormTree {
  std::set<std::string> names;
  int pageless = 0;
  std::size_t calculated = 0;
};

FormTree form_tree(const fs::path& pdf) {
  auto j = nlohmann::json::parse(testkit::run_tool("qpdf --json --json-key=qpdf " + testkit::quote(pdf)).out);
  const auto& objects = j["qpdf"][1];
  auto object = [&](const nlohmann::json& ref) -> const nlohmann::json& {
    return objects["obj:" + ref.get<std::string>()]["value"];
  };
  const auto& root = object(objects["trailer"]["value"]["/Root"]);
  std::set<std::string> on_pages;
  std::function<void(const nlohmann::json&)> pages = [&](const nlohmann::json& ref) {
    const auto& node = object(ref);
    if (node.contains("/Kids")) {
      for (const auto& kid : node["/Kids"]) pages(kid);
    } else if (node.contains("/Annots")) {
      for (const auto& a : node["/Annots"]) on_pages.insert(a.get<std::string>());
    }
  };
  pages(root["/Pages"]);
  FormTree tree;
  if (!root.contains("/AcroForm")) return tree;
  const auto& form = root["/AcroForm"].is_string() ? object(root["/AcroForm"]) : root["/AcroForm"];
  std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& ref,
                                                                            const std::string& parent) {
    const auto& node = object(ref);
    std::string name = parent;
    if (node.contains("/T")) name += (name.empty() ? "" : ".") + node["/T"].get<std::string>().substr(2);
    bool child_field = false;
    if (node.contains("/Kids")) {
      for (const auto& kid : node["/Kids"]) {
        child_field = child_field || object(kid).contains("/T");
        walk(kid, name);
      }
    }
    if (!child_field && node.contains("/T")) tree.names.insert(name);
    if (node.contains("/Subtype") && node["/Subtype"] == "/Widget" && !on_pages.contains(ref.get<std::string>()))
      ++tree.pageless;
  };
  for (const auto& field : form["/Fields"]) walk(field, "");
  if (form.contains("/CO")) tree.calculated = form["/CO"].size();
  return tree;
}

// The file's objects as text, streams inflated: what a reader of the bytes finds in it.
std::string uncompressed(const fs::path& pdf, const fs::path& dir) {
  const fs::path plain = dir / "plain.pdf";
  testkit::run_tool("qpdf --qdf --object-streams=disable " + testkit::quote(pdf) + " " + testkit::quote(plain));
  return testkit::read_file(plain);
}

TEST_F(DroppedFormPages, TakeTheirFieldsAndValuesAway) {
  // Page 1 holds "Text Box 1" (abc potato), three boxes and the radio group r1; page 2 nothing; page 3
  // "Text Box 2" (salad ...) and r2. The file has object streams.
  const fs::path src = corpus("form-filled-values-3p.pdf");
  const std::set<std::string> first = {"Text Box 1", "r1", "Check Box 1", "Check Box 2", "Check Box 3"};
  const std::set<std::string> last = {"Text Box 2", "r2"};
  const std::set<std::string> all = [&] {
    auto both = first;
    both.insert(last.begin(), last.end());
    return both;
  }();
  struct Case {
    const char* name;
    std::vector<std::uint32_t> pages;
    std::set<std::string> fields;
    const char* gone;  // a value that must not be left in the file; null: none
  } cases[] = {
      {"the first page deleted", {1, 2}, last, "abc potato"},
      {"the last page deleted", {0, 1}, first, "salad"},
      {"the page without fields deleted", {0, 2}, all, nullptr},
  };
  const auto id = s.open(src);
  ASSERT_EQ(form_tree(src).names, all);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditPlan plan;
    for (std::uint32_t p : c.pages) plan.pages.push_back(page_of(id, p));
    const fs::path out = dir / "out.pdf";
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(qpdf_check_ok(out));
    const FormTree tree = form_tree(out);
    EXPECT_EQ(tree.names, c.fields);
    EXPECT_EQ(tree.pageless, 0);
    if (c.gone) {
      EXPECT_EQ(uncompressed(out, dir.path()).find(c.gone), std::string::npos);
    }
    EXPECT_TRUE(render_poppler(out, 1, dir.path()));
    EXPECT_TRUE(render_mupdf(out, 1, dir.path()));
  }
}

// A field whose widgets stand on two pages keeps the widget of the page kept; a file without object
// streams goes the same way.
TEST_F(DroppedFormPages, AFieldOnTwoPagesKeepsTheWidgetOfThePageKept) {
  const fs::path src = dir / "split.pdf";
  testkit::write_file(
      src,
      testkit::pdf_of_objects({
          "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 8 0 R] /CO [8 0 R] >> >>",
          "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [6 0 R] >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [7 0 R 8 0 R] >>",
          "<< /FT /Tx /T (shared) /V (kept value) /Kids [6 0 R 7 0 R] >>",
          "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [10 10 100 30] /P 3 0 R >>",
          "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [10 10 100 30] /P 4 0 R >>",
          "<< /Type /Annot /Subtype /Widget /FT /Tx /T (second) /V (secret value) /Rect [10 50 100 70] /P 4 0 R >>",
      }));
  const auto id = s.open(src);
  EditPlan plan;
  plan.pages = {page_of(id, 0)};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));
  const FormTree tree = form_tree(out);
  EXPECT_EQ(tree.names, std::set<std::string>{"shared"});
  EXPECT_EQ(tree.pageless, 0);
  const std::string text = uncompressed(out, dir.path());
  EXPECT_NE(text.find("kept value"), std::string::npos);
  EXPECT_EQ(text.find("secret value"), std::string::npos);
  EXPECT_EQ(tree.calculated, 0u);
  // mupdf finds the one field left, with its one widget.
  const std::string fields =
      testkit::run_tool("mutool show " + testkit::quote(out) + " trailer/Root/AcroForm/Fields").out;
  EXPECT_EQ(std::count(fields.begin(), fields.end(), 'R'), 1) << fields;
  const std::string kids =
      testkit::run_tool("mutool show " + testkit::quote(out) + " trailer/Root/AcroForm/Fields/1/Kids").out;  // 1-based
  EXPECT_EQ(std::count(kids.begin(), kids.end(), 'R'), 1) << kids;
  EXPECT_TRUE(render_poppler(out, 1, dir.path()));
  EXPECT_TRUE(render_mupdf(out, 1, dir.path()));
}

}  // namespace
}  // namespace quorvan::plan::test
