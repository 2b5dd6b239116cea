// Inserted text in a saved document as other readers see it: one embedded subset of each font file,
// however many texts, pages and documents use it, with the text drawn and read back by poppler and mupdf.

#include <gtest/gtest.h>

#include <regex>

#include <harfbuzz/hb-subset.h>
#include <harfbuzz/hb.h>
#include <sstream>

#include "base/text/unicode.h"
#include "pdf-core/editing/live_edit.h"
#include "pdf-core/editing/object_edit.h"
#include "pdf-core/editing/text_insertion.h"
#include "pdf-core/fonts/font_file.h"
#include "pdf-core/plan/tests/plan_test_support.h"

namespace quorvan::plan::test {
namespace {

std::string mupdf_text(const fs::path& pdf, int page) {
  return testkit::run_tool("mutool draw -q -F txt " + testkit::quote(pdf) + " " + std::to_string(page) + " 2>/dev/null")
      .out;
}

// The first line with text, without white space at its ends.
std::string first_line_of(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto from = line.find_first_not_of(" \t\f\r");
    if (from == std::string::npos) continue;
    return line.substr(from, line.find_last_not_of(" \t\f\r") + 1 - from);
  }
  return {};
}

struct Inserted {
  std::size_t doc;  // which of the case's documents
  std::uint32_t page;
  std::string text;
  float x, y;
  std::string retyped;  // set by a live edit afterwards when not empty
};

class InsertedFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::use_dev_pdfium();
    for (const char* tool : {"qpdf", "pdffonts", "pdftotext", "pdftoppm", "mutool"})
      if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
    if (!fs::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const std::string f = testkit::read_file(kDejaVuSans);
    font.assign(f.begin(), f.end());
  }
  std::vector<std::uint8_t> font;
  Session s;
  testkit::TempDir dir;
};

// Latin and Cyrillic texts on several pages, one of them retyped by a live edit, and two documents that
// each carry the font merged into one: the written file holds one subset of the font, far smaller than
// the font file, that still has every glyph shown.
TEST_F(InsertedFonts, EachFontIsEmbeddedOnceAndCutToTheGlyphsShown) {
  const std::string cyrillic = "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451";  // Съешь же ещё
  const std::string retyped = "\u0401\u0436\u0438\u043a Quartz";                                  // Ёжик Quartz
  struct Case {
    const char* name;
    std::size_t documents;
    std::vector<Inserted> texts;
    bool encrypted = false;  // the source opens with a password, and so does the copy
  } cases[] = {
      {"one document, two pages",
       1,
       {{0, 0, "Hello, world", 72, 700, ""}, {0, 1, cyrillic, 72, 600, ""}, {0, 0, "to be retyped", 72, 500, retyped}}},
      {"two documents merged", 2, {{0, 0, "Hello, world", 72, 700, ""}, {1, 0, cyrillic, 72, 600, ""}}},
      {"an encrypted document", 1, {{0, 0, "Hello, world", 72, 700, ""}, {0, 1, cyrillic, 72, 600, ""}}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> ids;
    std::uintmax_t source_bytes = 0;
    for (std::size_t d = 0; d < c.documents; ++d) {
      const fs::path src = dir / (std::to_string(d) + "-source.pdf");
      testkit::write_file(src, testkit::tiny_pdf({testkit::TinyPage{}, testkit::TinyPage{}}));
      if (!c.encrypted) {
        source_bytes += fs::file_size(src);
        ids.push_back(s.open(src));
        continue;
      }
      const fs::path locked = dir / (std::to_string(d) + "-locked.pdf");
      const auto id = s.open_encrypted(src, locked, "secret owner 256", "secret");
      ASSERT_NE(id, 0u);
      source_bytes += fs::file_size(locked);
      ids.push_back(id);
    }
    for (const Inserted& t : c.texts) {
      core::OwnedDocument* doc = core::registry_get(s.registry, ids[t.doc]).value();
      std::uint32_t index = 0;
      {
        core::pdf::PdfiumLock lock;
        const core::NewText text{t.text, {"DejaVu Sans", font}, 14, t.x, t.y, {0, 0, 0}};
        auto r = core::insert_text_object(*doc, t.page, text, lock);
        ASSERT_TRUE(r) << c.name << ": " << core::core_error_display(r.error());
        index = *r;
      }
      if (!t.retyped.empty()) {
        auto st = core::edit_object_live(*doc, t.page, index, core::live_op::SetText{t.retyped});
        ASSERT_TRUE(st) << c.name << ": " << core::core_error_display(st.error());
      }
    }
    EditPlan plan;
    for (std::uint32_t id : ids)
      for (std::uint32_t p = 0; p < 2; ++p) plan.pages.push_back(page_of(id, p));
    fs::path out = dir / "saved.pdf";
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << c.name << ": " << core::core_error_display(r.error());
    const std::uintmax_t growth = fs::file_size(out) - source_bytes;
    if (c.encrypted) {
      // Still encrypted, as the source was (the live edits make PDFium write a new document); mupdf reads
      // the texts from it, the other readers from qpdf's open copy.
      EXPECT_EQ(testkit::run_tool("qpdf --check --password=secret " + testkit::quote(out) + " 2>&1").exit_code, 0);
      EXPECT_NE(testkit::run_tool("qpdf --show-encryption --password=secret " + testkit::quote(out)).out.find("R = 6"),
                std::string::npos);
      for (const Inserted& t : c.texts) {
        const std::string text = testkit::run_tool("mutool draw -q -p secret -F txt " + testkit::quote(out) + " " +
                                                   std::to_string(t.page + 1) + " 2>/dev/null")
                                     .out;
        EXPECT_NE(text.find(t.text), std::string::npos) << c.name << ": " << t.text;
      }
      const fs::path open_copy = dir / "open.pdf";
      ASSERT_EQ(
          testkit::run_tool("qpdf --password=secret --decrypt " + testkit::quote(out) + " " + testkit::quote(open_copy))
              .exit_code,
          0);
      out = open_copy;
    }
    EXPECT_TRUE(qpdf_check_ok(out)) << c.name;

    EXPECT_LT(growth, font.size() / 4) << c.name << ": the file grew by " << growth << " bytes";
    const auto rows = font_rows(out, "DejaVuSans");
    ASSERT_EQ(rows.size(), 1u) << c.name << ": one font object for the file\n"
                               << testkit::run_tool("pdffonts " + testkit::quote(out)).out;
    EXPECT_TRUE(
        std::regex_search(rows[0], std::regex("^[A-Z]{6}\\+DejaVuSans +CID TrueType +Identity-H +yes +yes +yes")))
        << c.name << ": " << rows[0];

    for (const Inserted& t : c.texts) {
      const int page = static_cast<int>(t.doc * 2 + t.page + 1);
      const std::string shown = t.retyped.empty() ? t.text : t.retyped;
      EXPECT_NE(pdftotext_page(out, page).find(shown), std::string::npos) << c.name << ": " << shown;
      EXPECT_NE(mupdf_text(out, page).find(shown), std::string::npos) << c.name << ": " << shown;
      if (!t.retyped.empty()) {
        EXPECT_EQ(pdftotext_page(out, page).find(t.text), std::string::npos) << c.name;
      }
      const Area line{t.x / 612, t.y / 792, 150.0f / 612, 16.0f / 792};
      for (auto render : {render_poppler, render_mupdf}) {
        auto picture = render(out, page, dir.path());
        ASSERT_TRUE(picture) << c.name;
        EXPECT_GT(pixels_near(*picture, line, {0, 0, 0}, 110), 40) << c.name << ": " << shown;
      }
    }
    for (std::uint32_t id : ids) s.registry.remove(id);
  }
}

// A word added in each kind of font file to a one-page file of a few hundred bytes: the saved font is
// named by its real type (CFF outlines as a CID Type 0 font over a bare CFF program, TrueType outlines as CID
// TrueType), embedded and cut, and both readers read and draw it without a word on standard error.
TEST_F(InsertedFonts, EachKindOfFontIsWrittenAsItsTypeAndCut) {
  struct Case {
    const char* file;
    const char* family;  // as the font names itself
    const char* pdffonts_type;
    const char* cid_font;  // the CID font's and the program's entries, as mutool shows them
    const char* program;
  } cases[] = {
      {kDejaVuSans, "DejaVuSans", "CID TrueType", "/Subtype/CIDFontType2", "/FontFile2 "},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "DejaVuSerif", "CID TrueType", "/Subtype/CIDFontType2",
       "/FontFile2 "},
      {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "NimbusSans-Regular", "CID Type 0C",
       "/Subtype/CIDFontType0/", "/Subtype/CIDFontType0C>>"},
      {"/usr/share/fonts/opentype/urw-base35/C059-Roman.otf", "C059-Roman", "CID Type 0C", "/Subtype/CIDFontType0/",
       "/Subtype/CIDFontType0C>>"},
  };
  for (const auto& c : cases) {
    if (!fs::exists(c.file)) {
      ADD_FAILURE() << c.file << " missing (fonts-urw-base35, fonts-dejavu-core)";
      continue;
    }
    const std::string bytes = testkit::read_file(c.file);
    const std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
    const fs::path src = dir / "one-page.pdf";
    testkit::write_file(src, testkit::tiny_pdf({testkit::TinyPage{}}));
    const std::uint32_t id = s.open(src);
    core::OwnedDocument* doc = core::registry_get(s.registry, id).value();
    {
      core::pdf::PdfiumLock lock;
      const core::NewText text{"Quartz", {c.family, file}, 24, 72, 700, {0, 0, 0}};
      auto r = core::insert_text_object(*doc, 0, text, lock);
      ASSERT_TRUE(r) << c.family << ": " << core::core_error_display(r.error());
    }
    const fs::path out = dir / (std::string(c.family) + ".pdf");
    auto r = s.apply(EditPlan{.pages = {page_of(id, 0)}}, out);
    ASSERT_TRUE(r) << c.family << ": " << core::core_error_display(r.error());
    s.registry.remove(id);

    EXPECT_TRUE(qpdf_check_ok(out)) << c.family;
    EXPECT_LT(fs::file_size(out), 40u * 1024) << c.family;
    const auto listed = testkit::run_tool("pdffonts " + testkit::quote(out) + " 2>&1");
    EXPECT_EQ(listed.exit_code, 0) << listed.out;
    const auto rows = font_rows(out, c.family);
    ASSERT_EQ(rows.size(), 1u) << c.family << "\n" << listed.out;
    EXPECT_TRUE(std::regex_search(rows[0], std::regex(std::string("^[A-Z]{6}\\+") + c.family + " +" + c.pdffonts_type +
                                                      " +Identity-H +yes +yes +yes")))
        << rows[0];
    EXPECT_EQ(listed.out.find("Error"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("Warning"), std::string::npos) << listed.out;
    const auto info = testkit::run_tool("mutool info -F " + testkit::quote(out) + " 2>&1");
    EXPECT_TRUE(std::regex_search(info.out, std::regex(std::string("Type0 '[A-Z]{6}\\+") + c.family + "' Identity-H")))
        << info.out;
    EXPECT_EQ(info.out.find("warning"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("error"), std::string::npos) << info.out;
    const std::string objects = testkit::run_tool("mutool show " + testkit::quote(out) + " grep 2>&1").out;
    EXPECT_NE(objects.find(c.cid_font), std::string::npos) << objects;
    EXPECT_NE(objects.find(c.program), std::string::npos) << objects;

    EXPECT_NE(pdftotext_page(out, 1).find("Quartz"), std::string::npos) << c.family;
    EXPECT_NE(mupdf_text(out, 1).find("Quartz"), std::string::npos) << c.family;
    const auto poppler_warnings = testkit::run_tool("pdftotext " + testkit::quote(out) + " /dev/null 2>&1");
    EXPECT_EQ(poppler_warnings.out, "") << c.family;
    // Debian's mupdf is built without colour management and says so on every draw.
    const auto mupdf_warnings = testkit::run_tool("mutool draw -q -o /dev/null -F txt " + testkit::quote(out) +
                                                  " 2>&1 | grep -v 'ICC support is not available'");
    EXPECT_EQ(mupdf_warnings.out, "") << c.family;
    const Area word{72.0f / 612, 700.0f / 792, 90.0f / 612, 24.0f / 792};
    for (auto render : {render_poppler, render_mupdf}) {
      auto picture = render(out, 1, dir.path());
      ASSERT_TRUE(picture) << c.family;
      EXPECT_GT(pixels_near(*picture, word, {0, 0, 0}, 110), 40) << c.family;
    }
    auto own = render_own(out, 0);  // the saved file opened here again
    ASSERT_TRUE(own) << c.family;
    EXPECT_GT(pixels_near(*own, word, {0, 0, 0}, 110), 40) << c.family;
  }
}

// A line of a pdfTeX file rewritten in its own font, which has no space glyph: the words go apart by
// positioning as TeX set them, and both readers read the spaces from the gaps; the rest of the page reads
// as before, and the old text set again reads as it did.
TEST_F(InsertedFonts, ALineInAFontWithoutASpaceKeepsItsSpaces) {
  const fs::path source = testkit::corpus("text-latex-4pages.pdf");
  const std::string first_line = "Hello, here is some text without a meaning.";
  struct Case {
    const char* text;
    const char* read;  // as both readers give it
  } cases[] = {
      {"Hello, here is", "Hello, here is"},
      {"Hello,  here\tis  ", "Hello, here is"},  // runs of white space make one gap each
      {"Hello, here is some text without a meaning.", "Hello, here is some text without a meaning."},
  };
  const std::string before = pdftotext_page(source, 1);
  ASSERT_NE(before.find(first_line), std::string::npos);
  for (const auto& c : cases) {
    const std::uint32_t id = s.open(source);
    core::OwnedDocument* doc = core::registry_get(s.registry, id).value();
    std::string old_text;
    {
      core::pdf::PdfiumLock lock;
      core::pdf::Page page = core::pdf::load_page(doc->document.get(), 0, lock);
      old_text = core::text_object_text(page.get(), core::pdf::api(lock).FPDFPage_GetObject(page.get(), 0), lock);
    }
    ASSERT_EQ(old_text.rfind("Hello,", 0), 0u) << old_text;
    auto st = core::edit_object_live(*doc, 0, 0, core::live_op::SetText{c.text});
    ASSERT_TRUE(st) << c.text << ": " << core::core_error_display(st.error());
    const fs::path out = dir / "retyped.pdf";
    auto r = s.apply(EditPlan{.pages = {page_of(id, 0)}}, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(qpdf_check_ok(out)) << c.text;
    // The page says the first sentence again further down: the first line is the one changed.
    const std::string poppler = pdftotext_page(out, 1), mupdf = mupdf_text(out, 1);
    EXPECT_EQ(first_line_of(poppler), c.read) << c.text << "\n" << poppler;
    EXPECT_EQ(first_line_of(mupdf), c.read) << c.text << "\n" << mupdf;
    // The following lines are as they were.
    const std::string rest = "will look like at this place.";
    EXPECT_NE(poppler.find(rest), std::string::npos) << poppler;
    EXPECT_NE(mupdf.find(rest), std::string::npos) << mupdf;
    for (auto render : {render_poppler, render_mupdf}) {
      auto picture = render(out, 1, dir.path());
      ASSERT_TRUE(picture) << c.text;
      // The first line's left part, where "Hello, here" stands.
      EXPECT_GT(pixels_near(*picture, Area{0.2f, 0.86f, 0.1f, 0.03f}, {0, 0, 0}, 110), 40) << c.text;
    }

    // The old text set again reads as the source does.
    st = core::edit_object_live(*doc, 0, 0, core::live_op::SetText{old_text});
    ASSERT_TRUE(st) << core::core_error_display(st.error());
    r = s.apply(EditPlan{.pages = {page_of(id, 0)}}, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_EQ(first_line_of(pdftotext_page(out, 1)).rfind(first_line, 0), 0u) << pdftotext_page(out, 1);
    EXPECT_EQ(first_line_of(mupdf_text(out, 1)).rfind(first_line, 0), 0u) << mupdf_text(out, 1);
    s.registry.remove(id);
  }
}

// DejaVu Sans cut by HarfBuzz to the characters of `text` other than white space: a font without a space.
std::vector<std::uint8_t> font_without_space(const std::vector<std::uint8_t>& whole, const std::string& text) {
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(whole.data()), static_cast<unsigned>(whole.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  for (char32_t c : base::utf8_to_u32(text))
    if (!base::is_white_space(c)) hb_set_add(hb_subset_input_unicode_set(input), c);
  hb_face_t* cut = hb_subset_or_fail(face, input);
  std::vector<std::uint8_t> out;
  if (cut) {
    hb_blob_t* bytes = hb_face_reference_blob(cut);
    unsigned length = 0;
    const char* data = hb_blob_get_data(bytes, &length);
    out.assign(data, data + length);
    hb_blob_destroy(bytes);
    hb_face_destroy(cut);
  }
  hb_subset_input_destroy(input);
  hb_face_destroy(face);
  return out;
}

// New text in a font file that has no space glyph: its words go apart by positioning instead of an empty
// glyph, and both readers read the spaces.
TEST_F(InsertedFonts, NewTextInAFontWithoutASpaceKeepsItsSpaces) {
  const std::string text = "Quartz \u0401\u0436\u0438\u043a glyph";  // Quartz Ёжик glyph
  const std::vector<std::uint8_t> spaceless = font_without_space(font, text);
  ASSERT_FALSE(spaceless.empty());
  ASSERT_EQ(*core::missing_glyphs_in_font(spaceless, text), "") << "white space is never missing";
  const fs::path src = dir / "one-page.pdf";
  testkit::write_file(src, testkit::tiny_pdf({testkit::TinyPage{}}));
  const std::uint32_t id = s.open(src);
  core::OwnedDocument* doc = core::registry_get(s.registry, id).value();
  {
    core::pdf::PdfiumLock lock;
    auto r = core::insert_text_object(
        *doc, 0, core::NewText{text, {"DejaVu Sans cut", spaceless}, 20, 72, 700, {0, 0, 0}}, lock);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
  }
  const fs::path out = dir / "spaceless.pdf";
  auto r = s.apply(EditPlan{.pages = {page_of(id, 0)}}, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));
  EXPECT_EQ(first_line_of(pdftotext_page(out, 1)), "Quartz \u0401\u0436\u0438\u043a glyph");
  EXPECT_EQ(first_line_of(mupdf_text(out, 1)), "Quartz \u0401\u0436\u0438\u043a glyph");
  for (auto render : {render_poppler, render_mupdf}) {
    auto picture = render(out, 1, dir.path());
    ASSERT_TRUE(picture);
    EXPECT_GT(pixels_near(*picture, Area{72.0f / 612, 700.0f / 792, 150.0f / 612, 20.0f / 792}, {0, 0, 0}, 110), 40);
  }
  s.registry.remove(id);
}

}  // namespace
}  // namespace quorvan::plan::test
