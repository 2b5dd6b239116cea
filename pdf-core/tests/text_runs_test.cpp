#include "pdf-core/document/owned_document.h"
#include "pdf-core/reading/text_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/json/json_write.h"
#include "base/text/unicode.h"
#include "pdf-core/pdf/rect.h"
#include "pdf-core/reading/reading_text.h"
#include "pdf-core/reading/text_runs_layer.h"
#include "pdf-core/tests/reading_pdf.h"

namespace quorvan::core {
namespace {
using namespace reading_test;

class TextRuns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
};

// A one-page document whose font /F2 is Helvetica with a ToUnicode map: "A" reads as U+0007 (a control
// character standing for a visible glyph), the space as U+000A (one standing for no ink), "B" as
// U+3000 (a white space with ink).
std::string control_mapped_doc(const std::string& content) {
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def 1 begincodespacerange "
      "<00> <FF> endcodespacerange 4 beginbfchar <41> <0007> <20> <000A> <42> <3000> <58> <0058> endbfchar endcmap "
      "CMapName currentdict /CMap defineresource pop end end";
  SimpleDoc d({content}, "");
  const int map = d.b.add(PdfBuilder::stream(cmap));
  const int font =
      d.b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + PdfBuilder::ref(map) + " >>");
  d.b.set(d.page_objects[0],
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F2 " +
              PdfBuilder::ref(font) + " >> >> /Contents " + PdfBuilder::ref(d.page_objects[0] + 1) + " >>");
  return d.build();
}

std::vector<std::string> texts_of(const std::vector<TextRun>& runs) {
  std::vector<std::string> out;
  for (const auto& r : runs) out.push_back(r.text);
  return out;
}

TEST_F(TextRuns, ControlCharactersShowWhatTheirGlyphsLookLike) {
  struct Case {
    const char* what;
    std::string pdf;
    std::vector<std::string> texts;
  } cases[] = {
      {"mapped controls: a visible glyph and a space",
       control_mapped_doc("BT /F2 12 Tf 72 700 Td (XAX X) Tj ET"),
       {"X\uFFFDX X"}},
      {"a code with no glyph", SimpleDoc({"BT /F1 12 Tf 72 700 Td (X\\001Y) Tj ET"}).build(), {"X Y"}},
      // PDFium marks a hyphen that ends a line with a control character; it reads as the hyphen it is.
      {"hyphen at the end of a line",
       SimpleDoc({"BT /F1 12 Tf 72 700 Td (Zeilen-) Tj 0 -14 Td (umbruch) Tj ET"}).build(),
       {"Zeilen-", "umbruch"}},
      {"blank text gives no run", SimpleDoc({"BT /F1 12 Tf 72 700 Td (   ) Tj 0 -14 Td (A) Tj ET"}).build(), {"A"}},
      {"no text at all", SimpleDoc({"0 0 1 rg 10 10 100 100 re f"}).build(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = open_bytes(c.pdf);
    ASSERT_TRUE(doc);
    auto runs = page_text_of(*doc, 0);
    ASSERT_TRUE(runs) << core_error_display(runs.error());
    EXPECT_EQ(texts_of(*runs), c.texts);
  }
}

TEST_F(TextRuns, RunsSitRelativeToTheVisibleOrigin) {
  const std::string text = "BT /F1 12 Tf 150 200 Td (Hello world) Tj ET";
  auto plain = open_bytes(SimpleDoc({text}).build());
  auto cropped = open_bytes(SimpleDoc({text}, "", {"/CropBox [100 50 500 700]"}).build());
  ASSERT_TRUE(plain && cropped);
  auto a = page_text_of(*plain, 0), b = page_text_of(*cropped, 0);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->size(), 1u);
  ASSERT_EQ(b->size(), 1u);
  const TextRun& r = a->front();
  EXPECT_EQ(r.text, "Hello world");
  // Helvetica 12 at (150, 200): the glyphs' ink starts just right of the pen and rises about 9 points.
  EXPECT_NEAR(r.x, 150.9, 0.5);
  EXPECT_NEAR(r.y, 200, 0.5);
  EXPECT_NEAR(r.width, 57.7, 1);
  EXPECT_NEAR(r.height, 8.8, 1);
  EXPECT_FLOAT_EQ(b->front().x, r.x - 100);
  EXPECT_FLOAT_EQ(b->front().y, r.y - 50);
  EXPECT_FLOAT_EQ(b->front().width, r.width);
  EXPECT_FLOAT_EQ(b->front().height, r.height);
  EXPECT_EQ(json::to_text(b->front()).find(R"({"x":)"), 0u);
  EXPECT_NE(json::to_text(b->front()).find(R"(,"text":"Hello world"})"), std::string::npos);
}

TEST_F(TextRuns, PagePastTheEndIsNoSuchPage) {
  auto doc = open_bytes(SimpleDoc({"", ""}).build());
  ASSERT_TRUE(doc);
  for (std::uint32_t page : {2u, 4000000000u}) {
    auto runs = page_text_of(*doc, page);
    ASSERT_FALSE(runs);
    EXPECT_EQ(runs.error().kind, ErrorKind::NoSuchPage);
    EXPECT_EQ(runs.error().page, page);
    EXPECT_EQ(runs.error().count, 2u);
  }
}

TEST_F(TextRuns, AtMost4000RunsBlankOnesNotCounted) {
  // 60 text objects that read as white space, then 4100 short words on a grid: each its own rectangle.
  std::string content;
  for (int i = 0; i < 60; ++i) content += "BT /F2 4 Tf " + std::to_string(5 + i * 9) + " 785 Td (B) Tj ET\n";
  for (int i = 0; i < 4100; ++i) {
    content += "BT /F1 4 Tf " + std::to_string(5 + (i % 50) * 12) + " " + std::to_string(775 - (i / 50) * 9) +
               " Td (w" + std::to_string(i) + ") Tj ET\n";
  }
  auto doc = open_bytes(control_mapped_doc(content));
  ASSERT_TRUE(doc);
  {
    // The fixture does what it claims: PDFium gives more than 4160 rectangles, the blank ones first.
    pdf::PdfiumLock lock;
    pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
    LoadedTextPage tp = load_text_page(page.get(), lock);
    ASSERT_TRUE(tp);
    EXPECT_GE(pdf::api(lock).FPDFText_CountRects(tp.get(), 0, pdf::api(lock).FPDFText_CountChars(tp.get())), 4160);
  }
  auto runs = page_text_of(*doc, 0);
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 4000u);
  EXPECT_EQ(base::trim_white_space(runs->front().text), "w0");
  EXPECT_EQ(base::trim_white_space(runs->back().text), "w3999");
}

TEST_F(TextRuns, ReplacingControlsKeepsOneCharacterForEachCharacter) {
  auto doc = open_bytes(control_mapped_doc("BT /F2 12 Tf 72 700 Td (XAX X) Tj ET"));
  ASSERT_TRUE(doc);
  pdf::PdfiumLock lock;
  pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
  LoadedTextPage tp = load_text_page(page.get(), lock);
  ASSERT_TRUE(tp);
  // Page characters: 0 X, 1 A (drawn, read as U+0007), 2 X, 3 space (read as U+000A), 4 X.
  const std::vector<int> all = {0, 1, 2, 3, 4};
  struct Case {
    const char* what;
    std::string text;
    std::vector<int> indices;
    std::string expected;
  } cases[] = {
      {"each control judged by its own glyph", "\x01\x02\x03\x04\x05", all, "\uFFFD\uFFFD\uFFFD \uFFFD"},
      {"other characters are kept, multi-byte ones too", "ж\x07é\x0A€", all, "ж\uFFFDé \u20AC"},
      {"no index for the character: a space", "X\x7F\x1F", {0}, "X  "},
      {"no index at all", "\x0D\x0A", {}, "  "},
      {"an index PDFium has no box for", "\x01", {99}, " "},
      {"text without controls is unchanged", "plain text", {}, "plain text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = replace_control_chars(c.text, c.indices, tp.get(), lock);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(base::utf8_to_u32(out).size(), base::utf8_to_u32(c.text).size());
  }
}

// Text with every white space removed: runs and pdftotext cut words and lines in different places,
// but the characters must be the same and in the same order, hyphens ending lines too.
std::string comparable(std::string_view text) {
  std::string out;
  for (char32_t c : base::utf8_to_u32(text)) {
    if (!base::is_white_space(c)) base::append_utf8(out, c);
  }
  return out;
}

// The text of the first `pages` pages, one entry a page (pdftotext ends each page with a form feed).
std::vector<std::string> pdftotext_pages(const std::string& file, int pages) {
  const std::string all = testkit::run_tool("pdftotext -raw -enc UTF-8 -f 1 -l " + std::to_string(pages) + " " +
                                            testkit::quote(testkit::corpus(file)) + " - 2>/dev/null")
                              .out;
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t ff; (ff = all.find('\f', at)) != std::string::npos; at = ff + 1)
    out.push_back(all.substr(at, ff - at));
  out.resize(static_cast<std::size_t>(pages));
  return out;
}

// Whether each run's text is found in `tool` after the one before it.
bool runs_in_order(const std::vector<TextRun>& runs, const std::string& tool) {
  std::size_t at = 0;
  for (const auto& r : runs) {
    const std::string t = comparable(r.text);
    const auto found = tool.find(t, at);
    if (found == std::string::npos) return false;
    at = found + t.size();
  }
  return true;
}

// Documents whose lines end in hyphens: each reads as a hyphen, as pdftotext reads it, never as U+FFFD.
TEST_F(TextRuns, HyphensEndingLinesReadAsHyphens) {
  if (!testkit::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  auto count = [](std::string_view text, char32_t c) {
    const std::u32string chars = base::utf8_to_u32(text);
    return std::count(chars.begin(), chars.end(), c);
  };
  for (const char* file : {"cyrillic-ugost2008-28p.pdf", "attach-embedded-file.pdf"}) {
    SCOPED_TRACE(file);
    auto doc = open_corpus(file);
    ASSERT_TRUE(doc);
    const int pages = std::min(3, doc->document.page_count(pdf::PdfiumLock()));
    const auto tool_pages = pdftotext_pages(file, pages);
    int line_ends = 0;
    for (int p = 0; p < pages; ++p) {
      SCOPED_TRACE(p);
      const std::string& tool = tool_pages[static_cast<std::size_t>(p)];
      for (std::size_t at = tool.find("-\n"); at != std::string::npos; at = tool.find("-\n", at + 1)) ++line_ends;
      auto runs = page_text_of(*doc, static_cast<std::uint32_t>(p));
      ASSERT_TRUE(runs);
      std::string ours;
      for (const auto& r : *runs) ours += r.text;
      EXPECT_EQ(count(ours, U'-'), count(tool, U'-'));
      EXPECT_EQ(count(ours, U'\uFFFD'), count(tool, U'\uFFFD'));
    }
    EXPECT_GT(line_ends, 0) << "the document has hyphens at line ends";
  }
}

TEST_F(TextRuns, CorpusTextAgreesWithPdftotext) {
  if (!testkit::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  // Where the two may rightly differ.
  enum class Judge { Same, RunsInOrder, Skip };
  const std::map<std::string, Judge> exceptions = {
      // pdftotext also reads the appearances of form fields and signatures, which are not page text.
      {"form-all-field-types.pdf", Judge::RunsInOrder},
      {"form-filled-values-3p.pdf", Judge::RunsInOrder},
      {"form-pdfium-multiple-types.pdf", Judge::RunsInOrder},
      {"annot-freetext-attachment-fields.pdf", Judge::RunsInOrder},
      {"sig-two-signatures-incremental.pdf", Judge::RunsInOrder},
      {"sig-single-detached.pdf", Judge::RunsInOrder},
      // Letters that the TeX logos raise and lower, right-to-left text, a page whose text is placed
      // out of reading order, and Type3 glyphs: the tools order them differently.
      {"cjk-ctex-manual-175p.pdf", Judge::Skip},
      {"arabic-rotated-4p.pdf", Judge::Skip},
      {"boxes-crop-and-rotate-8p.pdf", Judge::Skip},
      {"font-type3-google-docs.pdf", Judge::Skip},
      // Where two rectangles overlap, the text of the first also takes a letter of the second.
      {"annot-stamp.pdf", Judge::Skip},
  };
  int same = 0, with_text = 0;
  for (const auto& file : openable_corpus()) {
    const auto ex = exceptions.find(file);
    const Judge judge = ex == exceptions.end() ? Judge::Same : ex->second;
    if (judge == Judge::Skip) continue;
    auto doc = open_corpus(file);
    ASSERT_TRUE(doc);
    const auto pages = std::min(3, doc->document.page_count(pdf::PdfiumLock()));
    const auto tool_pages = pdftotext_pages(file, pages);
    for (int p = 0; p < pages; ++p) {
      SCOPED_TRACE(file + " page " + std::to_string(p));
      auto runs = page_text_of(*doc, static_cast<std::uint32_t>(p));
      ASSERT_TRUE(runs);
      std::string ours;
      for (const auto& r : *runs) {
        EXPECT_FALSE(is_blank(r.text));
        EXPECT_GE(r.width, 0);
        EXPECT_GE(r.height, 0);
        ours += r.text;
      }
      const std::string tool = comparable(tool_pages[static_cast<std::size_t>(p)]);
      ours = comparable(ours);
      if (judge == Judge::Same) {
        EXPECT_EQ(ours, tool);
        same += ours == tool && !ours.empty();
      } else {
        EXPECT_TRUE(runs_in_order(*runs, tool));
      }
      with_text += !ours.empty();
    }
  }
  EXPECT_GT(same, 30);
  EXPECT_GT(with_text, 40);
}

}  // namespace
}  // namespace quorvan::core
