// Text annotations name fonts the document holds, and every annotation kind the plan writes prints and
// carries an appearance whose resources hold what it uses: judged by qpdf, poppler and mupdf.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/tests/plan_test_support.h"

namespace quorvan::plan::test {
namespace {
using testkit::corpus;

// Saves edit plans that add annotations, then reads the written file back through external tools
// to judge the fonts and appearances in it. Each test opens a source in the session, applies a
// plan into the temporary directory and loads the result as QpdfJson. The small string helpers
// turn a default appearance or a content stream into resource names, which are then looked up in
// the form's fonts or the appearance's own resources. The output must be written before QpdfJson
// is built, since that takes a snapshot of the file once, when constructed.
class AnnotationFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::use_dev_pdfium();
    // GTEST_SKIP returns from SetUp and the test body does not run, so a machine without one of
    // these tools reports a skip, not a failure.
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"})
      if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  }
  Session s;
  testkit::TempDir dir;
};

// The whole file by qpdf's JSON, with a reader that follows indirect references.
struct QpdfJson {
  // In qpdf's JSON the "qpdf" entry is an array whose second element maps "trailer" and keys such
  // as "obj:12 0 R" to the objects, hence the [1] in the lookups below.
  nlohmann::json j;
  explicit QpdfJson(const fs::path& pdf)
      : j(nlohmann::json::parse(testkit::run_tool("qpdf --json --json-key=qpdf " + testkit::quote(pdf)).out)) {}
  // Follows one reference and returns any other value as it is, so callers can pass an entry
  // without knowing whether it was written directly or indirectly.
  nlohmann::json get(const nlohmann::json& v) const {
    if (v.is_string() && v.get<std::string>().ends_with(" R")) {
      // The document is const here, so operator[] cannot insert a missing key: the object referred
      // to has to be in the file.
      const auto& o = j["qpdf"][1]["obj:" + v.get<std::string>()];
      if (o.contains("value")) return o["value"];
      // For a stream only the dictionary comes back; its content has to be fetched with
      // stream_data.
      if (o.contains("stream")) return o["stream"]["dict"];
      return o;
    }
    return v;
  }
  nlohmann::json root() const { return get(j["qpdf"][1]["trailer"]["value"]["/Root"]); }
  // The form's /DR /Font, empty when there is none.
  nlohmann::json form_fonts() const {
    const auto r = root();
    if (!r.contains("/AcroForm")) return nlohmann::json::object();
    // The form, its /DR and the /Font dictionary may each be an indirect object, so every level
    // goes through get before it is searched.
    const auto form = get(r["/AcroForm"]);
    if (!form.contains("/DR")) return nlohmann::json::object();
    const auto dr = get(form["/DR"]);
    return dr.contains("/Font") ? get(dr["/Font"]) : nlohmann::json::object();
  }
};

std::string plain(const nlohmann::json& s) {
  std::string v = s.get<std::string>();
  // qpdf's JSON marks text strings with "u:", which is not part of the value; a string without
  // that mark is returned unchanged.
  return v.starts_with("u:") ? v.substr(2) : v;
}

// The font resource a default appearance names, with its slash.
std::string da_font(const std::string& da) {
  std::smatch m;
  // Wants a name, a size and Tf in that order: "/Helv 12 Tf 0 0 1 rg" gives "/Helv". Without a
  // match the result is empty, which equals no font name the tests expect.
  return std::regex_search(da, m, std::regex(R"((/[^\s/]+)\s+[\d.]+\s+Tf)")) ? m[1].str() : std::string();
}

// The decoded content of stream object `ref` ("12 0 R").
std::string stream_data(const fs::path& pdf, const std::string& ref) {
  // "12 0 R" is cut to "12"; qpdf then takes the generation to be 0.
  const std::string number = ref.substr(0, ref.find(' '));
  return testkit::run_tool("qpdf --show-object=" + number + " --filtered-stream-data " + testkit::quote(pdf)).out;
}

// Resource names a content stream uses, each as "/Category/Name".
std::set<std::string> used_resources(const std::string& content) {
  // The optional number is the size before Tf. Only the name next to the operator counts, so "/OC
  // /L1 BDC" yields L1 and not the tag OC, and a BDC with an inline dictionary yields nothing.
  static const std::regex use(R"(/([^\s/\[\]<>()]+)\s+(?:[-\d.]+\s+)?(Tf|gs|Do|cs|CS|sh|BDC|DP)\b)");
  std::set<std::string> out;
  for (std::sregex_iterator it(content.begin(), content.end(), use), end; it != end; ++it) {
    const std::string op = (*it)[2];
    // The last branch takes BDC and DP, whose named property lists live under /Properties.
    const char* category = op == "Tf"                 ? "/Font"
                           : op == "gs"               ? "/ExtGState"
                           : op == "Do"               ? "/XObject"
                           : op == "sh"               ? "/Shading"
                           : op == "cs" || op == "CS" ? "/ColorSpace"
                                                      : "/Properties";
    // "/F1 12 Tf" becomes "/Font/F1"; the set keeps a name used many times once.
    out.insert(std::string(category) + "/" + (*it)[1].str());
  }
  return out;
}

// These letters are outside WinAnsiEncoding, so the /Helv of the form fixture below cannot show
// them and the callout needs another font.
const std::string kCyrillic =
    "\xD0\x92\xD1\x8B\xD0\xBD\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0 \xD0\xBF\xD0\xBE-"
    "\xD1\x80\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8";  // "Выноска по-русски"

// A page with a form whose resources hold the standard Helvetica as /Helv, as many forms' do.
std::string helv_form_fixture() {
  // Objects are numbered by their place in the list, so 4 0 R is the font, shared by the page's
  // /F1 and the form's /Helv. Inserting an object means renumbering the references.
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /Helv 4 0 R >> >> "
      "/DA (/Helv 0 Tf 0 g) /NeedAppearances true >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      testkit::pdf_stream("BT /F1 12 Tf 20 20 Td (Form page) Tj ET"),
  });
}

// Each case pairs a source and a text with the font expected behind /DA. The cases share one
// output path, so all checks on a result belong inside its own turn of the loop.
TEST_F(AnnotationFonts, CalloutsNameAFontTheFormResourcesHold) {
  const fs::path helv_form = dir / "helv-form.pdf";
  testkit::write_file(helv_form, helv_form_fixture());
  struct Case {
    const char* what;
    fs::path file;
    std::string text;
    const char* font;     // the name /DA gives
    const char* subtype;  // of the font behind it
    bool embedded;
    bool signed_file = false;  // saved as an update after the signed bytes
  } cases[] = {
      {"Latin callout, no form", corpus("text-latex-4pages.pdf"), "Callout text", "/Helv", "/Type1", false},
      {"Cyrillic callout, no form", corpus("text-latex-4pages.pdf"), kCyrillic, "/QuorvanNoteFont", "/Type0", true},
      {"Cyrillic callout, a form of its own", corpus("form-all-field-types.pdf"), kCyrillic, "/QuorvanNoteFont",
       "/Type0", true},
      {"Latin callout, the form's own /Helv", helv_form, "Callout text", "/Helv", "/Type1", false},
      {"Cyrillic callout, a form's /Helv cannot show it", helv_form, kCyrillic, "/QuorvanNoteFont", "/Type0", true},
      {"Latin callout, a signed file", corpus("sig-single-detached.pdf"), "Callout text", "/Helv", "/Type1", false,
       true},
      {"Cyrillic callout, a signed file", corpus("sig-single-detached.pdf"), kCyrillic, "/QuorvanNoteFont", "/Type0",
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path src = c.file;
    const QpdfJson before(src);
    const auto a = s.open(src);
    EditPlan plan;
    plan.pages = {page_of(a, 0)};
    const Area box{0.55f, 0.85f, 0.3f, 0.08f};
    plan.callouts = {
        Callout{0, box.x, box.y, box.width, box.height, FractionPoint{0.45f, 0.70f}, {0, 0, 255}, c.text, {}, {}}};
    const fs::path out = dir / "out.pdf";
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(qpdf_check_ok(out));
    if (c.signed_file) {
      // A signature covers fixed byte ranges of the file, so the output has to start with the
      // source's bytes unchanged and may only add after them.
      const std::string signed_bytes = testkit::read_file(src);
      EXPECT_EQ(testkit::read_file(out).substr(0, signed_bytes.size()), signed_bytes);
      const std::string sig = testkit::run_tool("pdfsig " + testkit::quote(out) + " 2>&1").out;
      EXPECT_NE(sig.find("Signature is Valid"), std::string::npos) << sig;
    }

    const QpdfJson after(out);
    const auto fonts = after.form_fonts();
    std::vector<nlohmann::json> freetexts;
    // The page may have annotations besides the callout's text box, so only free texts are
    // collected, and exactly one is expected.
    for (const auto& an : qpdf_annotations(out, 0))
      if (an["/Subtype"] == "/FreeText") freetexts.push_back(an);
    ASSERT_EQ(freetexts.size(), 1u);
    const std::string da = plain(freetexts[0]["/DA"]);
    EXPECT_EQ(da_font(da), c.font) << da;
    // The plan's {0, 0, 255} is written in PDF's range from 0 to 1, which makes it "0 0 1 rg".
    EXPECT_NE(da.find("0 0 1 rg"), std::string::npos) << "the colour stays: " << da;
    ASSERT_TRUE(fonts.contains(c.font)) << fonts.dump();
    const auto font = after.get(fonts[c.font]);
    EXPECT_EQ(font["/Subtype"], c.subtype);
    if (c.embedded) {
      // A /Type0 font has no descriptor of its own: the font file hangs from the descriptor of its
      // single descendant, and each step there may be a reference.
      const auto descendant = after.get(after.get(font["/DescendantFonts"])[0]);
      EXPECT_TRUE(after.get(descendant["/FontDescriptor"]).contains("/FontFile2")) << "the glyphs are in the file";
      EXPECT_TRUE(font.contains("/ToUnicode"));
    } else {
      EXPECT_EQ(font["/BaseFont"], "/Helvetica");
    }

    // A form the source had keeps its fields, its fonts and its /NeedAppearances.
    const auto old_root = before.root();
    if (old_root.contains("/AcroForm")) {
      const auto old_form = before.get(old_root["/AcroForm"]);
      const auto new_form = after.get(after.root()["/AcroForm"]);
      EXPECT_EQ(after.get(new_form["/Fields"]).size(), before.get(old_form["/Fields"]).size());
      // The default of false makes a missing /NeedAppearances equal to one written as false.
      EXPECT_EQ(new_form.value("/NeedAppearances", false), old_form.value("/NeedAppearances", false));
      const auto old_fonts = before.form_fonts();
      // Only the names are compared, so an old font may sit under another object number in the
      // output.
      for (const auto& [name, ref] : old_fonts.items()) EXPECT_TRUE(fonts.contains(name)) << name;
    }

    // The callout is drawn in its colour inside its box (within the frame) by both readers.
    const Area inside{box.x + 0.01f, box.y + 0.01f, box.width - 0.02f, box.height - 0.02f};
    auto poppler = render_poppler(out, 1, dir.path());
    auto mupdf = render_mupdf(out, 1, dir.path());
    ASSERT_TRUE(poppler && mupdf);
    // Glyph edges blend with the paper, so the match is loose (90) and a floor of 20 pixels is
    // enough to show that text was drawn.
    EXPECT_GE(pixels_near(*poppler, inside, {0, 0, 255}, 90), 20) << "poppler";
    EXPECT_GE(pixels_near(*mupdf, inside, {0, 0, 255}, 90), 20) << "mupdf";
  }
}

// Every kind the plan writes: printed, with a normal appearance whose resources hold every name it uses.
TEST_F(AnnotationFonts, EveryKindPrintsAndItsAppearanceHoldsWhatItUses) {
  const fs::path src = corpus("text-latex-4pages.pdf");
  const auto a = s.open(src);
  EditPlan plan;
  plan.pages = {page_of(a, 0)};
  const AnnotationKind kinds[] = {AnnotationKind::Highlight, AnnotationKind::Underline, AnnotationKind::Strikeout,
                                  AnnotationKind::Squiggly,  AnnotationKind::Note,      AnnotationKind::Square};
  float x = 0.05f;
  for (AnnotationKind k : kinds) {
    plan.annotations.push_back(Annotation{k, 0, x, 0.9f, 0.08f, 0.03f, {200, 0, 0}, 0.5f, "", {}});
    // With a width of 0.08 and a step of 0.12 the six marks stay 0.04 apart; the last runs from
    // 0.65 to 0.73 of the page.
    x += 0.12f;
  }
  plan.inks = {Ink{0, {{{0.1f, 0.1f}, {0.2f, 0.15f}}}, {0, 128, 0}, 2, 0.5f, false}};
  plan.callouts = {Callout{0, 0.5f, 0.2f, 0.3f, 0.06f, FractionPoint{0.4f, 0.1f}, {0, 0, 255}, kCyrillic, {}, {}},
                   Callout{0, 0.5f, 0.3f, 0.3f, 0.06f, {}, {255, 0, 0}, "Text box", {}, 14.0f}};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));

  const QpdfJson j(out);
  std::multiset<std::string> seen;
  for (const auto& an : qpdf_annotations(out, 0)) {
    const std::string kind = an["/Subtype"].get<std::string>();
    SCOPED_TRACE(kind);
    seen.insert(kind);
    // 4 is the Print flag alone, so a hidden or otherwise flagged annotation fails too, and a
    // missing /F counts as 0.
    EXPECT_EQ(an.value("/F", 0), 4);
    ASSERT_TRUE(an.contains("/AP"));
    const auto ap = j.get(an["/AP"]);
    // /N has to be a reference to one stream, because stream_data below needs its object number; a
    // dictionary of states would fail here.
    ASSERT_TRUE(ap.contains("/N") && ap["/N"].is_string());
    const auto normal = j.get(ap["/N"]);
    EXPECT_EQ(normal["/Subtype"], "/Form");
    const auto resources = normal.contains("/Resources") ? j.get(normal["/Resources"]) : nlohmann::json::object();
    for (const std::string& use : used_resources(stream_data(out, ap["/N"].get<std::string>()))) {
      // "/Font/F1" splits at its second slash into "/Font" and "/F1", both with the slash that the
      // JSON keys have.
      const std::string category = use.substr(0, use.find('/', 1)), name = use.substr(category.size());
      ASSERT_TRUE(resources.contains(category)) << use;
      EXPECT_TRUE(j.get(resources[category]).contains(name)) << use;
    }
    if (an.contains("/DA")) {
      // The font in /DA is looked up in the form's /DR, not in the appearance's resources, which
      // were checked above.
      EXPECT_TRUE(j.form_fonts().contains(da_font(plain(an["/DA"])))) << plain(an["/DA"]);
    }
  }
  // A multiset, so repeats count: the one planned ink goes with two /Ink entries here. Everything
  // on the page is counted, including what the source page already held.
  EXPECT_EQ(seen, (std::multiset<std::string>{"/Highlight", "/Underline", "/StrikeOut", "/Squiggly", "/Text", "/Square",
                                              "/Ink", "/Ink", "/FreeText", "/FreeText"}));
}

// A later save that adds Cyrillic text makes the embedded font anew: the text set in it before keeps its
// characters in the font's map.
TEST_F(AnnotationFonts, ALaterSaveKeepsTheCharactersOfEarlierCallouts) {
  const fs::path first = dir / "first.pdf", second = dir / "second.pdf";
  const std::string earlier = "\xD0\x92";  // "В"
  const std::string later = "\xD0\x81";    // "Ё"
  {
    EditPlan plan;
    plan.pages = {page_of(s.open(corpus("text-latex-4pages.pdf")), 0)};
    plan.callouts = {Callout{0, 0.1f, 0.8f, 0.3f, 0.08f, {}, {0, 0, 255}, earlier, {}, {}}};
    ASSERT_TRUE(s.apply(plan, first));
  }
  EditPlan plan;
  // The second plan starts from the first save's output, so the earlier callout is now part of the
  // source and not of the plan.
  plan.pages = {page_of(s.open(first), 0)};
  plan.callouts = {Callout{0, 0.5f, 0.8f, 0.3f, 0.08f, {}, {0, 0, 255}, later, {}, {}}};
  ASSERT_TRUE(s.apply(plan, second));
  EXPECT_TRUE(qpdf_check_ok(second));

  const QpdfJson j(second);
  const auto fonts = j.form_fonts();
  ASSERT_TRUE(fonts.contains("/QuorvanNoteFont")) << fonts.dump();
  // Reads /DA from every annotation on the page, so both plans here hold nothing but callouts
  // without a target point.
  for (const auto& an : qpdf_annotations(second, 0)) EXPECT_EQ(da_font(plain(an["/DA"])), "/QuorvanNoteFont");
  const std::string map = stream_data(second, j.get(fonts["/QuorvanNoteFont"])["/ToUnicode"].get<std::string>());
  // The map writes characters as UTF-16 in hex: the bytes D0 92 are U+0412 and D0 81 are U+0401. A
  // font rebuilt from the new text alone would lack the first.
  EXPECT_NE(map.find("<0412>"), std::string::npos) << map;
  EXPECT_NE(map.find("<0401>"), std::string::npos) << map;
}

}  // namespace
}  // namespace quorvan::plan::test
