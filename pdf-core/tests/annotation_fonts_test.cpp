// The fonts pass over a whole saved file, appended as an update after the file (or its packing): every text
// annotation, wherever it stands, names a font the form's resources hold, poppler shows its words, and the
// pages' own text reads as before.

#include "pdf-core/annotations/annotation_fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf-core/annotations/annotations.h"
#include "pdf-core/save/object_streams.h"
#include "pdf-core/save/qpdf_update.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {
namespace fs = std::filesystem;
using testkit::quote;
using testkit::run_tool;

// Two pages. A Cyrillic callout of its own on the first, one inline in the first page's /Annots and one in
// the second page's indirect /Annots array, a Latin one whose /Helv the form lacks; the second page's text
// holds "/DA" too, in a string of its content.
std::string callouts_source() {
  const std::string callout = "/Type /Annot /Subtype /FreeText /Rect [20 20 180 60] /DA (0 0 1 rg /Helv 11 Tf)";
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Annots [8 0 R << " + callout +
          " /Contents <FEFF041F04400438043204350442> >>] >>",
      "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Annots 9 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      testkit::pdf_stream("BT /F1 12 Tf 20 150 Td (First) Tj ET"),
      testkit::pdf_stream("BT /F1 12 Tf 20 150 Td (Second /DA) Tj ET"),
      "<< " + callout + " /Contents <FEFF0412044B043D043E0441043A0430> >>",
      "[<< " + callout + " /Contents <FEFF041E0434043D0430> >> 10 0 R]",
      "<< /Type /Annot /Subtype /FreeText /Rect [20 70 180 100] /DA (0 g /Helv 9 Tf) /Contents (Latin) >>",
  });
}

TEST(AnnotationFontsUpdate, AWholeFileTakesTheFontsAsAnUpdateWhereverItsAnnotationsStand) {
  for (const char* tool : {"qpdf", "pdftotext", "mutool"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  const std::string font = callout_font_file();
  if (font.empty()) GTEST_SKIP() << "no font with Cyrillic letters";
  const std::span<const std::uint8_t> font_bytes(reinterpret_cast<const std::uint8_t*>(font.data()), font.size());
  testkit::TempDir dir;
  const std::string source = callouts_source();
  const fs::path before = dir / "before.pdf";
  testkit::write_file(before, source);
  struct Case {
    const char* name;
    std::string under;  // the bytes the session reads
  } cases[] = {
      {"loose objects", source},
      {"its packing", pack_object_streams(source).value_or("")},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.under.empty()) << c.name;
    const QpdfStep steps[] = {annotation_fonts_step(std::nullopt, font_bytes, source)};
    auto out = update_with_steps(c.under, steps, std::nullopt);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->substr(0, c.under.size()), c.under) << c.name;
    const fs::path file = dir / "out.pdf";
    testkit::write_file(file, *out);
    const auto check = run_tool("qpdf --check " + quote(file) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << c.name << "\n" << check.out;
    // Each Cyrillic callout names the embedded font, the Latin one keeps /Helv, now the standard Helvetica.
    const std::string shown = run_tool("qpdf --qdf --object-streams=disable " + quote(file) + " - 2>/dev/null").out;
    std::size_t embedded = 0;
    for (std::size_t at = shown.find("/QuorvanNoteFont 11 Tf"); at != std::string::npos;
         at = shown.find("/QuorvanNoteFont 11 Tf", at + 1))
      ++embedded;
    EXPECT_EQ(embedded, 3u) << c.name;
    EXPECT_NE(shown.find("/DA (0 g /Helv 9 Tf)"), std::string::npos) << c.name;
    const std::string fonts = run_tool("mutool show " + quote(file) + " trailer/Root/AcroForm/DR/Font 2>&1").out;
    EXPECT_NE(fonts.find("/QuorvanNoteFont"), std::string::npos) << c.name << fonts;
    EXPECT_NE(
        run_tool("mutool show " + quote(file) + " trailer/Root/AcroForm/DR/Font/Helv 2>&1").out.find("/Helvetica"),
        std::string::npos)
        << c.name;
    // Poppler draws the callouts, which have no appearance, from their /DA: in the given font their words
    // come out, which the font they named could not show. The pages' own text stays, in mupdf too.
    const struct {
      const char* page;
      std::vector<const char*> words;
    } pages[] = {{"1", {"First", "Привет", "Выноска"}}, {"2", {"Second /DA", "Latin", "Одна"}}};
    for (const auto& p : pages) {
      const std::string text =
          run_tool("pdftotext -f " + std::string(p.page) + " -l " + p.page + " " + quote(file) + " - 2>/dev/null").out;
      for (const char* word : p.words)
        EXPECT_NE(text.find(word), std::string::npos) << c.name << ", page " << p.page << ": " << word << "\n" << text;
      EXPECT_EQ(run_tool("mutool draw -q -F txt " + quote(file) + " " + p.page).out,
                run_tool("mutool draw -q -F txt " + quote(before) + " " + p.page).out)
          << c.name << ", page " << p.page;
    }
  }
}

}  // namespace
}  // namespace quorvan::core
