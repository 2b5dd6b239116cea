// Form fills as other readers see them: field values and widget states by qpdf, the chosen buttons by
// poppler's render.

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "pdf-core/annotations/annotations.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/forms/button_fields.h"
#include "pdf-core/forms/form_fields.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/reading/render.h"
#include "pdf-core/plan/output_file.h"
#include "pdf-core/plan/tests/plan_test_support.h"

namespace quorvan::plan::test {
namespace {
using testkit::corpus;

class FormFills : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::use_dev_pdfium();
    for (const char* tool : {"qpdf", "pdftoppm"})
      if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  }
  Session s;
  testkit::TempDir dir;
};

// Per widget in qpdf's order: the field's full name, its value and the widget's appearance state.
struct WidgetState {
  std::string field, value, state, object;
};
std::vector<WidgetState> widget_states(const fs::path& pdf) {
  auto j = nlohmann::json::parse(testkit::run_tool("qpdf --json --json-key=acroform " + testkit::quote(pdf)).out);
  std::vector<WidgetState> out;
  for (const auto& f : j["acroform"]["fields"]) {
    WidgetState w;
    w.field = f["fullname"].get<std::string>();
    if (f["value"].is_string()) w.value = f["value"].get<std::string>();
    const auto& a = f["annotation"];
    if (a.contains("appearancestate") && a["appearancestate"].is_string())
      w.state = a["appearancestate"].get<std::string>();
    w.object = a["object"].get<std::string>();
    out.push_back(w);
  }
  return out;
}
std::vector<WidgetState> of_field(const std::vector<WidgetState>& all, const std::string& field) {
  std::vector<WidgetState> out;
  for (const auto& w : all)
    if (w.field == field) out.push_back(w);
  return out;
}
std::vector<std::string> states(const std::vector<WidgetState>& ws) {
  std::vector<std::string> out;
  for (const auto& w : ws) out.push_back(w.state);
  return out;
}

TEST_F(FormFills, ButtonsAndTextOfARealForm) {
  const fs::path src = corpus("form-all-field-types.pdf");
  const auto a = s.open(src);
  const auto before = widget_states(src);
  ASSERT_EQ(states(of_field(before, "r1")), (std::vector<std::string>{"/1", "/Off", "/Off"}));
  struct Case {
    const char* name;
    std::vector<FieldFill> fills;
    std::string field;
    std::string value;
    std::vector<std::string> widgets;
  } cases[] = {
      {"yes keeps the button that is on", {{"r1", "да"}}, "r1", "/1", {"/1", "/Off", "/Off"}},
      {"an on-state name selects its button", {{"r1", "3"}}, "r1", "/3", {"/Off", "/Off", "/3"}},
      {"empty turns the group off", {{"r1", ""}}, "r1", "/Off", {"/Off", "/Off", "/Off"}},
      {"a second group", {{"r2", "1"}}, "r2", "/1", {"/1", "/Off", "/Off"}},
      {"check box on", {{"checkbox1", "да"}}, "checkbox1", "/Yes", {"/Yes"}},
      {"check box off", {{"checkbox2", ""}}, "checkbox2", "/Off", {"/Off"}},
      {"only the exact word checks", {{"checkbox3", "Да"}}, "checkbox3", "/Off", {"/Off"}},
      {"text", {{"text", "новое значение"}}, "text", "u:новое значение", {""}},
  };
  for (const auto& c : cases) {
    EditPlan plan;
    plan.pages = {page_of(a, 0)};
    plan.fills = c.fills;
    const fs::path out = dir / "out.pdf";
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << c.name << ": " << core::core_error_display(r.error());
    EXPECT_TRUE(qpdf_check_ok(out)) << c.name;
    const auto after = of_field(widget_states(out), c.field);
    ASSERT_EQ(after.size(), c.widgets.size()) << c.name;
    for (const auto& w : after) EXPECT_EQ(w.value, c.value) << c.name;
    EXPECT_EQ(states(after), c.widgets) << c.name;
    // Nothing of the fill's own bookkeeping is left in the file.
    EXPECT_EQ(uncompressed(out).find(core::kButtonMarkPrefix), std::string::npos) << c.name;
    if (c.field == "r1") {
      EXPECT_EQ(uncompressed(out).find(core::kButtonMarkPrefix), std::string::npos) << c.name;
    }
  }
}

TEST_F(FormFills, TheChosenRadioButtonIsTheOneDrawn) {
  const fs::path src = corpus("form-all-field-types.pdf");
  const auto a = s.open(src);
  // All off first, then "да" on the result: with none on, the first button is chosen.
  EditPlan plan;
  plan.pages = {page_of(a, 0)};
  plan.fills = {{"r1", ""}};
  ASSERT_TRUE(s.apply(plan, dir / "off.pdf"));
  EXPECT_EQ(states(of_field(widget_states(dir / "off.pdf"), "r1")), (std::vector<std::string>{"/Off", "/Off", "/Off"}));
  const auto off = s.open(dir / "off.pdf");
  plan.pages = {page_of(off, 0)};
  plan.fills = {{"r1", "да"}};
  ASSERT_TRUE(s.apply(plan, dir / "first.pdf"));
  EXPECT_EQ(states(of_field(widget_states(dir / "first.pdf"), "r1")), (std::vector<std::string>{"/1", "/Off", "/Off"}));

  plan.pages = {page_of(a, 0)};
  plan.fills = {{"r1", "2"}};
  ASSERT_TRUE(s.apply(plan, dir / "second.pdf"));
  // The widgets of r1 in page order and their rectangles.
  std::vector<Area> boxes;
  for (const auto& an : qpdf_annotations(dir / "second.pdf", 0)) {
    if (!an.contains("/Parent") || an["/Subtype"] != "/Widget") continue;
    const auto& rect = an["/Rect"];
    const float l = rect[0].get<float>(), b = rect[1].get<float>(), rr = rect[2].get<float>(), t = rect[3].get<float>();
    boxes.push_back(Area{l / 612, b / 792, (rr - l) / 612, (t - b) / 792});
  }
  auto render = render_poppler(dir / "second.pdf", 1, dir.path());
  ASSERT_TRUE(render);
  auto ink = [&](const Area& box) { return pixels_near(*render, box, {46, 52, 54}, 60); };
  const auto r1 = of_field(widget_states(dir / "second.pdf"), "r1");
  ASSERT_EQ(r1.size(), 3u);
  EXPECT_EQ(states(r1), (std::vector<std::string>{"/Off", "/2", "/Off"}));
  // The same rectangles hold r1's three buttons (the first three widgets with a parent).
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_GT(ink(boxes[1]), ink(boxes[0]) + 10);
  EXPECT_GT(ink(boxes[1]), ink(boxes[2]) + 10);
}

// A filled text field shows its new value in poppler's, mupdf's and this program's renders: a field
// filled with the value carries far more ink than the same field filled empty, and mupdf reads the value
// back from what it draws (the old value is gone).
TEST_F(FormFills, AFilledTextFieldShowsItsValueEverywhere) {
  struct Case {
    const char* file;
    std::string field;
    std::string value;
    int page;  // 1-based
    std::string old_value;
  } cases[] = {
      {"form-filled-values-3p.pdf", "Text Box 1", "Plain Latin words", 1, "abc potato"},
      {"form-filled-values-3p.pdf", "Text Box 2", "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440", 3,
       "salad"},
      {"form-all-field-types.pdf", "text", "\u0401\u043b\u043a\u0430 and fir", 1, ""},
      {"form-pdfium-multiple-types.pdf", "Text Box", "Mixed \u0416 text", 1, ""},
  };
  for (const auto& c : cases) {
    const auto a = s.open(corpus(c.file));
    const int pages =
        core::open_document_file(corpus(c.file), std::nullopt).value()->document.page_count(core::pdf::PdfiumLock());
    auto save = [&](const std::string& value, const fs::path& out) {
      EditPlan plan;
      for (int p = 0; p < pages; ++p) plan.pages.push_back(page_of(a, static_cast<std::uint32_t>(p)));
      plan.fills = {{c.field, value}};
      auto r = s.apply(plan, out);
      EXPECT_TRUE(r) << c.field << ": " << (r ? "" : core::core_error_display(r.error()));
      EXPECT_TRUE(qpdf_check_ok(out)) << c.field;
    };
    const fs::path filled = dir / "filled.pdf", empty = dir / "empty.pdf";
    save(c.value, filled);
    save("", empty);
    // A value the form's font cannot draw brings a font along, cut to the value's glyphs.
    if (std::any_of(c.value.begin(), c.value.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; })) {
      EXPECT_LT(fs::file_size(filled), fs::file_size(empty) + core::callout_font_file().size() / 4) << c.field;
      const std::string fonts = testkit::run_tool("pdffonts " + testkit::quote(filled) + " 2>&1").out;
      EXPECT_TRUE(std::regex_search(fonts, std::regex("\n[A-Z]{6}\\+\\S+ +CID TrueType +Identity-H +yes +yes +yes")))
          << c.field << ": " << fonts;
    }
    const Area box = widget_area(filled, c.field);
    ASSERT_GT(box.width, 0) << c.field;
    auto ink = [&](const std::optional<Ppm>& picture) {
      return picture ? pixels_near(*picture, box, {0, 0, 0}, 110) : -1;
    };
    struct Renderer {
      const char* name;
      std::function<std::optional<Ppm>(const fs::path&)> render;
    } renderers[] = {
        {"poppler", [&](const fs::path& f) { return render_poppler(f, c.page, dir.path()); }},
        {"mupdf", [&](const fs::path& f) { return render_mupdf(f, c.page, dir.path()); }},
        {"own", [&](const fs::path& f) { return render_own(f, static_cast<std::uint32_t>(c.page - 1)); }},
    };
    for (const auto& r : renderers) {
      const int with_value = ink(r.render(filled)), without = ink(r.render(empty));
      EXPECT_GT(with_value, without + 15) << c.field << " in " << r.name;
    }
    const std::string text = testkit::run_tool("mutool draw -q -F txt " + testkit::quote(filled) + " " +
                                               std::to_string(c.page) + " 2>/dev/null")
                                 .out;
    EXPECT_NE(text.find(c.value), std::string::npos) << c.field << ": " << text;
    if (!c.old_value.empty()) {
      EXPECT_EQ(text.find(c.old_value), std::string::npos) << c.field;
    }
  }
}

// A check box shown twice and a radio group whose appearances stand in objects of their own, a read-only
// field and a push button.
std::string small_form() {
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 20 20]";
  const std::string on = testkit::pdf_stream("0 g 2 2 16 16 re f", form);
  const std::string off = testkit::pdf_stream("0 G 1 1 18 18 re S", form);
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 7 0 R 10 0 R 11 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 6 0 R 8 0 R 9 0 R 10 0 R 11 0 R] "
      "/Contents 12 0 R >>",
      "<< /FT /Btn /T (twice) /V /Off /Kids [5 0 R 6 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [20 20 40 40] /F 4 /AS /Off "
      "/AP << /N << /On 13 0 R /Off 14 0 R >> >> /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [60 20 80 40] /F 4 /AS /Off "
      "/AP << /N << /On 13 0 R /Off 14 0 R >> >> /P 3 0 R >>",
      "<< /FT /Btn /Ff 49152 /T (choice) /V /A /Kids [8 0 R 9 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [20 100 40 120] /F 4 /AS /A /AP 15 0 R /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [60 100 80 120] /F 4 /AS /Off /AP << /N 16 0 R >> "
      "/P 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (locked) /Ff 1 /V (x) /Rect [20 200 120 220] /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (push) /Rect [150 200 200 220] /P 3 0 R >>",
      testkit::pdf_stream("q Q"),
      on,
      off,
      "<< /N << /A 13 0 R /Off 14 0 R >> >>",
      "<< /B 13 0 R /Off 14 0 R >>",
  });
}

TEST_F(FormFills, FieldsAboveTheirWidgetsGetTheValue) {
  const fs::path src = dir / "form.pdf";
  testkit::write_file(src, small_form());
  const auto a = s.open(src);
  EditPlan plan;
  plan.pages = {page_of(a, 0)};
  plan.fills = {{"twice", "да"}, {"choice", "B"}};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));
  const auto all = widget_states(out);
  const auto twice = of_field(all, "twice");
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_EQ(states(twice), (std::vector<std::string>{"/On", "/On"}));
  EXPECT_EQ(twice[0].value, "/On");
  const auto choice = of_field(all, "choice");
  ASSERT_EQ(choice.size(), 2u);
  EXPECT_EQ(states(choice), (std::vector<std::string>{"/Off", "/B"}));
  EXPECT_EQ(choice[0].value, "/B");
  // Filled again from the result: the check box off, the group on its first name.
  const auto b = s.open(out);
  plan.pages = {page_of(b, 0)};
  plan.fills = {{"twice", ""}, {"choice", "A"}};
  ASSERT_TRUE(s.apply(plan, dir / "again.pdf"));
  const auto again = widget_states(dir / "again.pdf");
  EXPECT_EQ(states(of_field(again, "twice")), (std::vector<std::string>{"/Off", "/Off"}));
  EXPECT_EQ(of_field(again, "twice")[0].value, "/Off");
  EXPECT_EQ(states(of_field(again, "choice")), (std::vector<std::string>{"/A", "/Off"}));
  EXPECT_EQ(of_field(again, "choice")[0].value, "/A");
}

// A radio group whose buttons carry no /AS yet: the chosen one gets its on-state, the others Off, the group
// its value, and the save goes through.
TEST_F(FormFills, RadioButtonsWithoutAStateAreSet) {
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 20 20]";
  const fs::path src = dir / "form.pdf";
  testkit::write_file(src, testkit::pdf_of_objects({
                               "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                               "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R] >>",
                               "<< /FT /Btn /Ff 49152 /T (pick) /Kids [5 0 R 6 0 R] >>",
                               "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [20 20 40 40] /F 4 "
                               "/AP << /N << /A 7 0 R /Off 8 0 R >> >> /P 3 0 R >>",
                               "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [60 20 80 40] /F 4 "
                               "/AP << /N << /B 7 0 R /Off 8 0 R >> >> /P 3 0 R >>",
                               testkit::pdf_stream("0 g 2 2 16 16 re f", form),
                               testkit::pdf_stream("0 G 1 1 18 18 re S", form),
                           }));
  const auto a = s.open(src);
  for (const char* value : {"B", "да"}) {
    EditPlan plan;
    plan.pages = {page_of(a, 0)};
    plan.fills = {{"pick", value}};
    const fs::path out = dir / "out.pdf";
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << value << ": " << core::core_error_display(r.error());
    EXPECT_TRUE(qpdf_check_ok(out)) << value;
    const auto pick = of_field(widget_states(out), "pick");
    ASSERT_EQ(pick.size(), 2u) << value;
    const bool b = std::string(value) == "B";
    EXPECT_EQ(states(pick), (std::vector<std::string>{b ? "/Off" : "/A", b ? "/B" : "/Off"})) << value;
    EXPECT_EQ(pick[0].value, b ? "/B" : "/A") << value;
  }
}

// An encrypted form stays encrypted, and its buttons still read as set.
TEST_F(FormFills, ButtonsOfAnEncryptedForm) {
  const fs::path plain = dir / "plain.pdf";
  const fs::path src = dir / "locked.pdf";
  testkit::write_file(plain, small_form());
  const auto a = s.open_encrypted(plain, src, "secret owner 256", "secret");
  ASSERT_NE(a, 0u);
  EditPlan plan;
  plan.pages = {page_of(a, 0)};
  plan.fills = {{"twice", "да"}, {"choice", ""}};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_NE(testkit::run_tool("qpdf --show-encryption " + testkit::quote(out)).out.find("R = 6"), std::string::npos);
  const fs::path open_copy = dir / "open.pdf";
  ASSERT_EQ(
      testkit::run_tool("qpdf --password=secret --decrypt " + testkit::quote(out) + " " + testkit::quote(open_copy))
          .exit_code,
      0);
  EXPECT_TRUE(qpdf_check_ok(open_copy));
  const auto all = widget_states(open_copy);
  EXPECT_EQ(states(of_field(all, "twice")), (std::vector<std::string>{"/On", "/On"}));
  EXPECT_EQ(of_field(all, "twice")[0].value, "/On");
  EXPECT_EQ(states(of_field(all, "choice")), (std::vector<std::string>{"/Off", "/Off"}));
  EXPECT_EQ(of_field(all, "choice")[0].value, "/Off");
}

// A box the plan does not fill is not judged: its value, a string no repair can turn into a name, stays as
// its source had it, and the box the plan fills is set.
TEST_F(FormFills, AnUntouchedBoxWithAnUnreadableValueDoesNotStopAFill) {
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 20 20]";
  const fs::path src = dir / "form.pdf";
  testkit::write_file(src,
                      testkit::pdf_of_objects({
                          "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] >> >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R] >>",
                          "<< /Type /Annot /Subtype /Widget /FT /Btn /T (mine) /V /Off /AS /Off /Rect [20 20 40 40] "
                          "/F 4 /AP << /N << /On 6 0 R /Off 7 0 R >> >> /P 3 0 R >>",
                          "<< /Type /Annot /Subtype /Widget /FT /Btn /T (other) /V (a\\)b) /Rect [60 20 80 40] "
                          "/F 4 /AP << /N << /On 6 0 R /Off 7 0 R >> >> /P 3 0 R >>",
                          testkit::pdf_stream("0 g 2 2 16 16 re f", form),
                          testkit::pdf_stream("0 G 1 1 18 18 re S", form),
                      }));
  const auto a = s.open(src);
  EditPlan plan;
  plan.pages = {page_of(a, 0)};
  plan.fills = {{"mine", "да"}};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));
  const auto all = widget_states(out);
  ASSERT_EQ(of_field(all, "mine").size(), 1u);
  EXPECT_EQ(of_field(all, "mine")[0].state, "/On");
  EXPECT_EQ(of_field(all, "mine")[0].value, "/On");
  ASSERT_EQ(of_field(all, "other").size(), 1u);
  EXPECT_EQ(of_field(all, "other")[0].value, "u:a)b");
}

// Refused fills leave the target as it was and no temporary file.
TEST_F(FormFills, RefusalsLeaveTheTargetAlone) {
  const fs::path src = dir / "form.pdf";
  testkit::write_file(src, small_form());
  const auto a = s.open(src);
  const fs::path target = dir / "target.pdf";
  struct Case {
    std::vector<FieldFill> fills;
    core::ErrorKind kind;
    std::string text;
  } cases[] = {
      {{{"choice", "Z"}}, core::ErrorKind::Malformed, "в группе переключателей «choice» нет варианта «Z»"},
      {{{"locked", "y"}}, core::ErrorKind::Malformed, "поле «locked» только для чтения"},
      {{{"push", "да"}}, core::ErrorKind::Malformed, "поле «push» такого типа заполнить нельзя"},
      {{{"twice", "да"}, {"zeta", "1"}, {"alpha", "1"}}, core::ErrorKind::Malformed, "в документе нет поля «alpha»"},
  };
  for (const auto& c : cases) {
    testkit::write_file(target, "old bytes");
    EditPlan plan;
    plan.pages = {page_of(a, 0)};
    plan.fills = c.fills;
    auto r = s.apply(plan, target);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind, c.kind) << c.text;
    EXPECT_EQ(r.error().text, c.text);
    EXPECT_EQ(testkit::read_file(target), "old bytes") << c.text;
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"form.pdf", "target.pdf"})) << c.text;
  }
  // Composed by import (pages of the form twice), the output keeps the form: the fill reaches the box on
  // both copies of the page, and a name the form lacks is still refused.
  EditPlan plan;
  plan.pages = {page_of(a, 0), page_of(a, 0)};
  plan.fills = {{"twice", "да"}};
  auto r = s.apply(plan, target);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(target));
  EXPECT_EQ(states(of_field(widget_states(target), "twice")), (std::vector<std::string>{"/On", "/On", "/On", "/On"}));
  plan.fills = {{"zeta", "1"}};
  testkit::write_file(target, "old bytes");
  r = s.apply(plan, target);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "в документе нет поля «zeta»");
  EXPECT_EQ(testkit::read_file(target), "old bytes");
}

// A framed text field (background, a 3 pt red border) in Helvetica under /NeedAppearances, a radio group
// whose buttons are named by their on-states, and one whose field names them by /Opt.
std::string looks_form() {
  const std::string box = "/Type /XObject /Subtype /Form /BBox [0 0 20 20]";
  const std::string radio = " /F 4 /P 3 0 R /AS /Off /MK << /BC [0 0 0] >> ";
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 8 0 R] /NeedAppearances true "
      "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 11 0 R >> >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [4 0 R 6 0 R 7 0 R 9 0 R 10 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (surname) /V () /DA (/Helv 0 Tf 0 g) /F 4 /P 3 0 R "
      "/Rect [40 300 360 340] /MK << /BG [0.8 0.9 1] /BC [0.8 0 0] >> /BS << /W 3 /S /S >> /AP << /N 14 0 R >> >>",
      "<< /FT /Btn /Ff 49152 /T (sex) /V /Off /Kids [6 0 R 7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [40 200 60 220]" + radio +
          "/AP << /N << /Male 12 0 R /Off 13 0 R >> >> >>",
      "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [140 200 160 220]" + radio +
          "/AP << /N << /Female 12 0 R /Off 13 0 R >> >> >>",
      "<< /FT /Btn /Ff 49152 /T (agree) /V /Off /Opt [(Yes please) (No thanks)] /Kids [9 0 R 10 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /Rect [40 100 60 120]" + radio +
          "/AP << /N << /0 12 0 R /Off 13 0 R >> >> >>",
      "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /Rect [140 100 160 120]" + radio +
          "/AP << /N << /1 12 0 R /Off 13 0 R >> >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      testkit::pdf_stream("0 g 5 5 10 10 re f", box),
      testkit::pdf_stream("0 G 1 1 18 18 re S", box),
      testkit::pdf_stream("", "/Type /XObject /Subtype /Form /BBox [0 0 320 40]"),
  });
}

// The form listing's entries of one field.
std::vector<core::FormField> listed(const fs::path& pdf, const std::string& name) {
  auto doc = core::open_document_file(pdf, std::nullopt);
  EXPECT_TRUE(doc);
  std::vector<core::FormField> out;
  if (!doc) return out;
  for (auto& f : core::form_fields_of(**doc))
    if (f.name == name) out.push_back(f);
  return out;
}

// A radio group is offered by its buttons' on-state names, or by the labels its field's /Opt gives them,
// and the choice is the button saved, under its on-state name: as qpdf reads the field's /V and the
// buttons' /AS, and as the form listing reads the saved file back.
TEST_F(FormFills, ARadioGroupIsChosenByItsExportNames) {
  const fs::path src = dir / "form.pdf";
  testkit::write_file(src, looks_form());
  for (const auto& f : listed(src, "sex")) {
    EXPECT_EQ(f.options, (std::vector<std::string>{"Male", "Female"}));
    EXPECT_EQ(f.value, "");
  }
  for (const auto& f : listed(src, "agree")) {
    EXPECT_EQ(f.options, (std::vector<std::string>{"Yes please", "No thanks"}));
    EXPECT_EQ(f.value, "");
  }
  const auto a = s.open(src);
  struct Case {
    std::string field, value, saved;
    std::vector<std::string> widgets;
    std::string read_back;  // the choice the listing reads
  } cases[] = {
      {"sex", "Female", "/Female", {"/Off", "/Female"}, "Female"},
      {"sex", "Male", "/Male", {"/Male", "/Off"}, "Male"},
      {"agree", "No thanks", "/1", {"/Off", "/1"}, "No thanks"},
      {"agree", "Yes please", "/0", {"/0", "/Off"}, "Yes please"},
      // An on-state name still picks its button.
      {"agree", "1", "/1", {"/Off", "/1"}, "No thanks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EditPlan plan;
    plan.pages = {page_of(a, 0)};
    plan.fills = {{c.field, c.value}};
    const fs::path out = dir / "out.pdf";
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(qpdf_check_ok(out));
    const auto group = of_field(widget_states(out), c.field);
    ASSERT_EQ(group.size(), 2u);
    for (const auto& w : group) EXPECT_EQ(w.value, c.saved);
    EXPECT_EQ(states(group), c.widgets);
    const auto back = listed(out, c.field);
    ASSERT_EQ(back.size(), 2u);
    for (const auto& f : back) EXPECT_EQ(f.value, c.read_back);
  }
}

// A filled text field keeps its background and border in poppler's, mupdf's and this program's renders,
// its value (Cyrillic too) reads back from what poppler and mupdf draw and from this program's reopening,
// and /NeedAppearances goes, every field having an appearance.
TEST_F(FormFills, AFilledFieldKeepsItsFrameAndItsLetters) {
  const fs::path src = dir / "form.pdf";
  testkit::write_file(src, looks_form());
  const auto a = s.open(src);
  // In fractions of the 400 pt page: a strip of the background right of any text, and the border's top edge.
  const Area background{0.80f, 0.78f, 0.08f, 0.04f};
  const Area border{0.15f, 0.846f, 0.6f, 0.004f};
  const Area box{0.1f, 0.75f, 0.8f, 0.1f};
  for (const std::string value : {"Ivanov", "\u0418\u0432\u0430\u043d\u043e\u0432 \u0401\u0436"}) {
    SCOPED_TRACE(value);
    EditPlan plan;
    plan.pages = {page_of(a, 0)};
    plan.fills = {{"surname", value}};
    const fs::path out = dir / "out.pdf";
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(qpdf_check_ok(out));
    auto form = nlohmann::json::parse(testkit::run_tool("qpdf --json --json-key=acroform " + testkit::quote(out)).out);
    EXPECT_EQ(form["acroform"]["needappearances"], false);

    struct Renderer {
      const char* name;
      std::function<std::optional<Ppm>()> render;
    } renderers[] = {
        {"poppler", [&] { return render_poppler(out, 1, dir.path()); }},
        {"mupdf", [&] { return render_mupdf(out, 1, dir.path()); }},
        {"own", [&] { return render_own(out, 0); }},
    };
    for (const auto& rr : renderers) {
      auto picture = rr.render();
      ASSERT_TRUE(picture) << rr.name;
      const float px = static_cast<float>(picture->width * picture->height);
      EXPECT_GT(pixels_near(*picture, background, {204, 230, 255}, 20),
                background.width * background.height * px * 0.8f)
          << rr.name;
      EXPECT_GT(pixels_near(*picture, border, {204, 0, 0}, 50), 0.6f * border.width * picture->width) << rr.name;
      EXPECT_GT(pixels_near(*picture, box, {0, 0, 0}, 110), 20) << rr.name;
    }
    EXPECT_NE(pdftotext_page(out, 1).find(value), std::string::npos);
    const std::string text = testkit::run_tool("mutool draw -q -F txt " + testkit::quote(out) + " 1 2>/dev/null").out;
    EXPECT_NE(text.find(value), std::string::npos) << text;
    const auto back = listed(out, "surname");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].value, value);
  }
}

}  // namespace
}  // namespace quorvan::plan::test
