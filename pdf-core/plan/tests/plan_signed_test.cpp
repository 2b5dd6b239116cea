// Saves of signed documents: additions are written as an update after the signed bytes, so that every
// signature still verifies in poppler's pdfsig; the update itself passes qpdf and renders in poppler and mupdf.

#include <gtest/gtest.h>

#include <functional>

#include "pdf-core/annotations/annotations.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/tests/plan_test_support.h"
#include "pdf-core/reading/comments.h"
#include "pdf-core/reading/signatures.h"

namespace quorvan::plan::test {
namespace {
using testkit::corpus;

// How many signatures pdfsig lists, and how many of them it finds valid.
std::pair<int, int> signatures_valid(const fs::path& pdf) {
  // The counts come from pdfsig's text alone, with its error stream folded in; the exit code is
  // not looked at. A run that prints neither phrase gives {0, 0}, so equal counts by themselves do
  // not prove that a signature exists.
  const std::string out = testkit::run_tool("pdfsig " + testkit::quote(pdf) + " 2>&1").out;
  auto count = [&](std::string_view what) {
    int n = 0;
    // The search resumes one character after each hit until nothing is found. A listing with
    // "Signature #1" and "Signature #2" gives 2 for "Signature #"; the "Signature is Valid" lines
    // do not add to that, as they differ after the space.
    for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  return {count("Signature #"), count("Signature is Valid")};
}

// Each case is measured against its own source: how many signatures it has, its bytes and its
// annotations on the first page. The expected results are worked out from those figures, so a
// corpus file can be added without writing its numbers down.
TEST(SignedSaves, AdditionsKeepEverySignatureValid) {
  testkit::use_dev_pdfium();
  // A missing tool skips the test instead of failing it. mutool is left out of this list because
  // its check further down is optional.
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
    // The source has to be fully valid before the save. Otherwise a signature pdfsig rejects from
    // the start would look like one broken by the save.
    const auto [signatures, valid] = signatures_valid(src);
    ASSERT_GT(signatures, 0) << c.file;
    ASSERT_EQ(valid, signatures) << c.file;
    const auto id = s.open(src);
    // qpdf counts the pages, so the plan does not depend on this program's own reading of the
    // file. The plan lists them all in order and unturned, leaving the annotations and inks as its
    // only changes.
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
    // The prefix comparison alone would also pass for a plain copy: 1000 bytes in and the same
    // 1000 out match. The strict size check shows that something was appended.
    ASSERT_GT(after.size(), before.size()) << c.file;
    EXPECT_EQ(after.substr(0, before.size()), before) << c.file;
    // Both numbers must equal the source's count. With two signatures, {1, 1} means one was lost
    // and {2, 1} means one was broken; only {2, 2} passes.
    EXPECT_EQ(signatures_valid(out), std::make_pair(signatures, signatures)) << c.file;
    EXPECT_TRUE(qpdf_check_ok(out)) << c.file;
    // Each annotation and each ink must add exactly one entry to the page. The certified file gets
    // one note and one ink, so its count must rise by 2; a dropped addition or an extra helper
    // entry fails.
    EXPECT_EQ(qpdf_annotations(out, 0).size(), qpdf_annotations(src, 0).size() + c.annotations.size() + c.inks.size())
        << c.file;
    // Only success in producing a picture is checked here, not what the picture shows.
    EXPECT_TRUE(render_poppler(out, 1, dir.path())) << c.file;
    if (testkit::tool_available("mutool")) {
      EXPECT_TRUE(render_mupdf(out, 1, dir.path())) << c.file;
    }
  }
}

// A comment marked done in a signed file gets its Completed reply in the update too: before, the reply was
// left out there and the mark was lost without a word.
TEST(SignedSaves, ACommentMarkedDoneKeepsItsReplyInTheUpdate) {
  testkit::use_dev_pdfium();
  for (const char* tool : {"qpdf", "pdfsig", "mutool", "pdftoppm"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  const std::string text = "\u0433\u043e\u0442\u043e\u0432\u043e";  // "ready"
  Session s;
  testkit::TempDir dir;
  const fs::path src = corpus("sig-single-detached.pdf");
  const auto [signatures, valid] = signatures_valid(src);
  ASSERT_EQ(valid, signatures);
  const auto id = s.open(src);
  EditPlan plan;
  const int pages = std::stoi(testkit::run_tool("qpdf --show-npages " + testkit::quote(src)).out);
  for (int p = 0; p < pages; ++p) plan.pages.push_back(page_of(id, static_cast<std::uint32_t>(p)));
  // Two notes that differ in their mark: the second is the control. With both on the page, finding
  // exactly one reply shows that the mark causes it and not the note itself.
  Annotation done{AnnotationKind::Note, 0, 0.2f, 0.8f, 0, 0, {255, 200, 0}, 1, text, "Anna"};
  done.done = true;
  // The time is in milliseconds since 1970. 1704164645000 / 1000 is 1704164645 seconds, which must
  // come out as D:20240102030405Z00'00' in the reply's /M below.
  done.done_at = 1704164645000;  // 2024-01-02 03:04:05 UTC
  const Annotation open{AnnotationKind::Note, 0, 0.5f, 0.8f, 0, 0, {255, 200, 0}, 1, "open", {}};
  plan.annotations = {done, open};
  const fs::path out = dir / "done.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());

  const std::string before = testkit::read_file(src), after = testkit::read_file(out);
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(signatures_valid(out), std::make_pair(signatures, signatures));
  EXPECT_TRUE(qpdf_check_ok(out));

  // Each annotation comes with its object reference as text, in the same form as the value of
  // /IRT. That lets the reply's target be found by comparing strings.
  const auto annots = annotations_with_refs(out, 0);
  std::vector<std::pair<std::string, nlohmann::json>> replies;
  for (const auto& [ref, a] : annots)
    if (a.contains("/IRT")) replies.emplace_back(ref, a);
  // This has to stop the test on failure, because the lines below use replies[0].
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].second["/State"], "u:Completed");
  EXPECT_EQ(replies[0].second["/M"], "u:D:20240102030405Z00'00'");
  const std::string target = replies[0].second["/IRT"].get<std::string>();
  // The target is looked up among the page's own annotations, so a reply pointing at an object
  // that is not on the page fails here, before the iterator is used.
  auto answered = std::find_if(annots.begin(), annots.end(), [&](const auto& x) { return x.first == target; });
  ASSERT_NE(answered, annots.end());
  EXPECT_EQ(answered->second["/Contents"], "u:" + text);
  // mutool show takes a bare object number, so the reference is cut at its first space: "12 0 R"
  // becomes "12".
  const std::string number = replies[0].first.substr(0, replies[0].first.find(' '));
  const std::string shown = testkit::run_tool("mutool show " + testkit::quote(out) + " " + number).out;
  EXPECT_NE(shown.find("/IRT " + target), std::string::npos) << shown;

  // Filtering by the two texts keeps comments the source may already hold out of the comparison.
  // The order counts too: the marked note must be read before the open one, as in the plan.
  std::vector<std::pair<std::string, bool>> read;
  for (const auto& c : core::comments_in_bytes(after, std::nullopt))
    if (c.contents == text || c.contents == "open") read.emplace_back(c.contents, c.done);
  EXPECT_EQ(read, (std::vector<std::pair<std::string, bool>>{{text, true}, {"open", false}}));
  EXPECT_TRUE(render_poppler(out, 1, dir.path()));
  EXPECT_TRUE(render_mupdf(out, 1, dir.path()));
}

// `src` signed by pdfsig into `out` (by default in its empty signature field Signature1), with a certificate
// made for the call in a database under `work`.
bool signed_copy(const fs::path& src, const fs::path& out, const fs::path& work,
                 const std::string& how = "-sign Signature1") {
  // Every path is quoted because the steps run as shell commands. `how` is inserted as it stands,
  // since it can hold an option together with its argument.
  const std::string key = testkit::quote(work / "key.pem"), cert = testkit::quote(work / "cert.pem"),
                    p12 = testkit::quote(work / "signer.p12");
  // The directory must exist before certutil creates the database in it.
  fs::create_directories(work / "nss");
  const std::string db = testkit::quote("sql:" + (work / "nss").string());
  // The order matters, as each step uses what the ones before it made: key and certificate, their
  // bundle, an empty database, the import, then the signing. The name given at export is the one
  // pdfsig looks up with -nick, and the export and import passwords must agree.
  const std::string steps[] = {
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert + " -days 30 -subj /CN=Signer",
      "openssl pkcs12 -export -inkey " + key + " -in " + cert + " -name signer -out " + p12 + " -passout pass:test",
      "certutil -N -d " + db + " --empty-password",
      "pk12util -i " + p12 + " -d " + db + " -W test",
      "pdfsig -nssdir " + db + " " + how + " -nick signer " + testkit::quote(src) + " " + testkit::quote(out),
  };
  // The first step that fails ends the run. The tools' output is thrown away, so a caller learns
  // only that signing failed, not where.
  for (const std::string& step : steps)
    if (testkit::run_tool(step + " >/dev/null 2>&1").exit_code != 0) return false;
  return fs::exists(out);
}

// A form with a text field (with a value but no appearance) and an empty signature field.
std::string form_to_sign() {
  // References count the strings from 1: 4 is the page's content, 5 the text field, 6 the
  // signature field and 7 the font. The blue frame spans 40 to 360 by 190 to 240, around the
  // field's 50 to 350 by 200 to 230, so it stays out of the area where ink is counted. The field's
  // font uses WinAnsiEncoding, which has no Cyrillic letters, so the Cyrillic value needs another
  // font.
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] /DR << /Font << /Helv 7 0 R >> >> "
      "/DA (/Helv 0 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Annots [5 0 R 6 0 R] /Contents 4 0 R /Resources << >> >>",
      testkit::pdf_stream("0 0 1 RG 40 190 320 50 re S"),
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (old) /DA (/Helv 12 Tf 0 g) /Rect [50 200 350 230] "
      "/F 4 /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [50 50 200 100] /F 4 /P 3 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
}

// A text field filled in a signed form is drawn with its new value by poppler, mupdf and this program,
// while the signed bytes stay as they were and the signature stays valid: the new appearance, its font
// (cut to the value's glyphs) and the widget's new revision go into the update.
TEST(SignedSaves, AFilledTextFieldIsDrawnInTheUpdate) {
  testkit::use_dev_pdfium();
  for (const char* tool : {"qpdf", "pdfsig", "pdftoppm", "mutool", "openssl", "certutil", "pk12util"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  Session s;
  testkit::TempDir dir;
  // No signed file of the corpus has a text field: a form is signed here, as pdfsig signs.
  const fs::path unsigned_form = dir / "form.pdf", src = dir / "signed-form.pdf";
  testkit::write_file(unsigned_form, form_to_sign());
  ASSERT_TRUE(signed_copy(unsigned_form, src, dir.path()));
  ASSERT_EQ(signatures_valid(src), std::make_pair(1, 1));
  const std::string before = testkit::read_file(src);
  const std::string field = "Name";
  const auto id = s.open(src);
  // Each save starts from the signed source and not from an earlier result, so every output can be
  // compared with the same `before`.
  auto save = [&](const std::string& value, const fs::path& out) {
    EditPlan plan;
    plan.pages = {page_of(id, 0)};
    plan.fills = {{field, value}};
    auto r = s.apply(plan, out);
    EXPECT_TRUE(r) << value << ": " << (r ? "" : core::core_error_display(r.error()));
  };
  // Filling in an empty value gives the baseline picture. Whatever is dark in the field without
  // text appears in both pictures and cancels out.
  const fs::path empty = dir / "empty.pdf";
  save("", empty);
  const std::size_t font = core::callout_font_file().size();
  struct Case {
    const char* name;
    std::string value;
  } cases[] = {
      {"Latin", "Filled after signing"},
      {"Cyrillic", "\u0417\u0430\u043f\u043e\u043b\u043d\u0435\u043d\u043e \u043f\u043e\u0437\u0436\u0435"},
  };
  for (const auto& c : cases) {
    const fs::path filled = dir / (std::string(c.name) + ".pdf");
    save(c.value, filled);
    const std::string after = testkit::read_file(filled);
    ASSERT_GT(after.size(), before.size()) << c.name;
    EXPECT_EQ(after.substr(0, before.size()), before) << c.name;
    // The whole update, not just the font in it, must stay under a quarter of the full font file.
    // An uncut font of 400 KB, for example, would have to fit with everything else in less than
    // 100 KB.
    EXPECT_LT(after.size() - before.size(), font / 4) << c.name;
    EXPECT_EQ(signatures_valid(filled), std::make_pair(1, 1)) << c.name;
    EXPECT_TRUE(qpdf_check_ok(filled)) << c.name;

    const Area box = widget_area(filled, field);
    ASSERT_GT(box.width, 0) << c.name;
    // A render that gives no picture counts as -1. For the filled file that can never pass the
    // comparison below, which needs more than 14 even at its lowest.
    auto ink = [&](const std::optional<Ppm>& picture) {
      return picture ? pixels_near(*picture, box, {0, 0, 0}, 110) : -1;
    };
    // The wrappers give the three renderers one signature. The poppler and mupdf helpers number
    // pages from 1 and need a directory, while render_own numbers them from 0.
    struct Renderer {
      const char* name;
      std::function<std::optional<Ppm>(const fs::path&)> render;
    } renderers[] = {
        {"poppler", [&](const fs::path& f) { return render_poppler(f, 1, dir.path()); }},
        {"mupdf", [&](const fs::path& f) { return render_mupdf(f, 1, dir.path()); }},
        {"own", [&](const fs::path& f) { return render_own(f, 0); }},
    };
    // More than 15 extra dark pixels are needed: if the empty field has 3, the filled one must
    // have at least 19.
    for (const auto& r : renderers)
      EXPECT_GT(ink(r.render(filled)), ink(r.render(empty)) + 15) << c.name << " in " << r.name;
    // Text extraction checks what a picture cannot: that the glyphs of the cut font still map back
    // to the right characters.
    const std::string text =
        testkit::run_tool("mutool draw -q -F txt " + testkit::quote(filled) + " 1 2>/dev/null").out;
    EXPECT_NE(text.find(c.value), std::string::npos) << c.name << ": " << text;
  }
}

// pdfsig's new signature in this corpus form hangs off the page alone, out of /AcroForm /Fields. It is
// still a signature: listed, and an addition goes into an update that keeps it valid.
TEST(SignedSaves, ASignatureOutsideTheFormsFieldsIsKept) {
  testkit::use_dev_pdfium();
  for (const char* tool : {"qpdf", "pdfsig", "pdftoppm", "mutool", "openssl", "certutil", "pk12util"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  Session s;
  testkit::TempDir dir;
  const fs::path unsigned_form = corpus("form-all-field-types.pdf"), src = dir / "signed-form.pdf";
  ASSERT_TRUE(signed_copy(unsigned_form, src, dir.path(), "-add-signature"));
  ASSERT_EQ(signatures_valid(src), std::make_pair(1, 1));
  // The order of the redirections matters: errors go to the captured output first, and only then
  // is the JSON discarded. Despite its name, `json` holds just qpdf's warnings.
  const auto json = testkit::run_tool("qpdf --json " + testkit::quote(src) + " 2>&1 >/dev/null").out;
  // This guards the premise. If pdfsig ever listed the new field under /AcroForm, the test would
  // stop here instead of passing without covering its case.
  ASSERT_NE(json.find("not reachable from /AcroForm"), std::string::npos) << "the file this test is about: " << json;

  const auto id = s.open(src);
  auto doc = s.registry.get(id);
  ASSERT_TRUE(doc);
  // This asks the program's own reader, where the check above asked pdfsig; both must find the one
  // signature.
  EXPECT_EQ(core::document_signatures_of(**doc).size(), 1u);

  EditPlan plan;
  plan.pages = {page_of(id, 0)};
  plan.annotations = {{AnnotationKind::Note, 0, 0.8f, 0.8f, 0, 0, {0, 200, 200}, 1, "note", {}}};
  const fs::path out = dir / "noted.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  const std::string before = testkit::read_file(src), after = testkit::read_file(out);
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(signatures_valid(out), std::make_pair(1, 1));
  EXPECT_TRUE(qpdf_check_ok(out));
  EXPECT_EQ(qpdf_annotations(out, 0).size(), qpdf_annotations(src, 0).size() + 1);
  EXPECT_TRUE(render_poppler(out, 1, dir.path()));
  EXPECT_TRUE(render_mupdf(out, 1, dir.path()));

  // An unsigned form lists no signature through the same road.
  const auto plain = s.open(unsigned_form);
  // This is the very form that was signed above, so the one signature found there can only come
  // from the signing.
  auto plain_doc = s.registry.get(plain);
  ASSERT_TRUE(plain_doc);
  EXPECT_TRUE(core::document_signatures_of(**plain_doc).empty());
}

TEST(SignedSaves, WhichPlansOnlyAdd) {
  // No document is opened: the answer depends on the plan alone, and the id 1 is just a value. Two
  // pages are given so that the cases can turn the second.
  const EditPlan base{{page_of(1, 0), page_of(1, 1)}};
  struct Case {
    const char* name;
    // The cases capture nothing, so their lambdas convert to a plain function pointer.
    void (*change)(EditPlan&);
    // Some pairs differ only in a value: a highlight only adds but a cover does not, and a turn by
    // 360 degrees counts as none while 90 is a change. A check for non-empty lists would get these
    // wrong.
    bool only_adds;
  } cases[] = {
      {"nothing", [](EditPlan&) {}, true},
      {"an annotation", [](EditPlan& p) { p.annotations.push_back({}); }, true},
      {"a fill",
       [](EditPlan& p) {
         p.fills.push_back({"f", "x"});
       },
       true},
      {"a stamp", [](EditPlan& p) { p.stamps.push_back({}); }, true},
      {"a highlight markup", [](EditPlan& p) { p.markups.push_back({MarkupKind::Highlight}); }, true},
      {"a cover", [](EditPlan& p) { p.markups.push_back({MarkupKind::Cover}); }, false},
      {"a turn", [](EditPlan& p) { p.pages[1].rotation_deg = 90; }, false},
      {"a whole turn", [](EditPlan& p) { p.pages[1].rotation_deg = 360; }, true},
      {"an object edit", [](EditPlan& p) { p.objects.push_back({}); }, false},
      {"numbering", [](EditPlan& p) { p.numbering = Numbering{}; }, false},
      {"a crop", [](EditPlan& p) { p.crop = Crop{}; }, false},
      {"a file comment ticked done",
       [](EditPlan& p) {
         // This marks a comment the file already holds, which counts as a change. A new note that
         // carries its own done mark is different: the test above saves one in an update.
         p.file_comments.push_back({0, 0, FileCommentKind::Note, {}, {}, true});
       },
       false},
  };
  for (const auto& c : cases) {
    // Each case changes a fresh copy. On a shared plan the changes would pile up, and after the
    // cover every later case would be false, the whole turn included.
    EditPlan plan = base;
    c.change(plan);
    EXPECT_EQ(plan_only_adds(plan), c.only_adds) << c.name;
  }
}

}  // namespace
}  // namespace quorvan::plan::test
