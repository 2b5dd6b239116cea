/*
 * Checks how the objects on a page are listed, chosen by index and described as JSON, and how text
 * inside nested forms is found under a rectangle. PDFs are assembled in memory so that each
 * object's expected values can be worked out by hand. The listing tests compare the full form with
 * the brief one and count how often the text page is opened. The form tests call PDFium directly,
 * holding its lock while they pass page objects to form_has_text_in_rect.
 */
#include "pdf-core/document/owned_document.h"
#include "pdf-core/reading/objects.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/json/json_write.h"
#include "pdf-core/reading/objects_layer.h"
#include "pdf-core/reading/reading_text.h"
#include "pdf-core/tests/reading_pdf.h"

namespace quorvan::core {
namespace {
using namespace reading_test;
using nlohmann::json;

class Objects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
};

// The length is given because the bytes include zeros, at which a plain C string would end. Four
// pixels of three bytes make 12.
std::string image_2x2() {
  return PdfBuilder::stream(std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12),
                            "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                            "/BitsPerComponent 8");
}

// One page of ten objects, in this order.
enum Obj { kText, kPath, kImage, kShading, kForm, kTurned, kScaled, kMirrored, kClear, kHairline, kCount };

std::string objects_pdf() {
  PdfBuilder b;
  // These numbers are reserved first because the objects refer to each other before their content
  // is known. The order matters: the literal "2 0 R" below relies on the page tree being the
  // second object.
  const int catalog = b.reserve(), pages = b.reserve(), page = b.reserve();
  const int helv = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int subset = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica >>");
  const int image = b.add(image_2x2());
  const int form = b.add(PdfBuilder::stream("BT /F1 10 Tf 5 5 Td (In) Tj ET",
                                            "/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /Font "
                                            "<< /F1 " +
                                                PdfBuilder::ref(helv) + " >> >>"));
  // Each line paints one object, in the order of the enum, so a line added or moved here needs the
  // same change there.
  const std::string content =
      "BT /F2 12 Tf 1 0 0 1 100 700 Tm (Hello) Tj ET\n"
      "1 0 0 rg 0 0 1 RG 2 w 10 10 100 50 re B\n"
      "q 50 0 0 40 200 300 cm /Im1 Do Q\n"
      "q 0 0 100 100 re W n /Sh1 sh Q\n"
      "q 1 0 0 1 300 400 cm /Fm1 Do Q\n"
      "BT /F1 12 Tf 0.70710678 0.70710678 -0.70710678 0.70710678 300 300 Tm (Turned) Tj ET\n"
      "BT /F1 1 Tf 12 0 0 12 100 600 Tm (Big) Tj ET\n"
      "BT /F1 10 Tf 1 0 0 -1 100 500 Tm (Mirror) Tj ET\n"
      "q /GS0 gs 0 1 0 rg 400 400 20 20 re f Q\n"
      "0 w 0 0 1 RG 400 100 m 500 100 l S\n";
  const int contents = b.add(PdfBuilder::stream(content));
  // The crop box starts at (5, 5), so coordinates measured from the visible corner are 5 less than
  // those in the content stream.
  b.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [5 5 612 792] /Contents " +
                  PdfBuilder::ref(contents) + " /Resources << /Font << /F1 " + PdfBuilder::ref(helv) + " /F2 " +
                  PdfBuilder::ref(subset) + " >> /XObject << /Im1 " + PdfBuilder::ref(image) + " /Fm1 " +
                  PdfBuilder::ref(form) +
                  " >> /ExtGState << /GS0 << /ca 0 >> >> /Shading << /Sh1 << /ShadingType 2 /ColorSpace "
                  "/DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 "
                  "[0 0 1] /N 1 >> >> >> >> >>");
  b.set(pages, "<< /Type /Pages /Kids [" + PdfBuilder::ref(page) + "] /Count 1 >>");
  b.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  return b.build(catalog);
}

// Going through the JSON writer and back tests the text that is really written. If listing fails,
// the null value returned makes the caller's size check fail instead of crashing.
json listing(OwnedDocument& doc, bool full) {
  auto list = list_objects_of(doc, 0, full);
  EXPECT_TRUE(list);
  return list ? json::parse(::quorvan::json::to_text(*list)) : json();
}

TEST_F(Objects, EachKindIsDescribed) {
  auto doc = open_bytes(objects_pdf());
  ASSERT_TRUE(doc);
  const json full = listing(*doc, true);
  ASSERT_EQ(full.size(), static_cast<std::size_t>(kCount)) << full.dump();
  const char* kinds[] = {"text", "path", "image", "shading", "form", "text", "text", "text", "path", "path"};
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(full[i]["index"], i);
    EXPECT_EQ(full[i]["kind"], kinds[i]) << i;
  }
  // Boxes are relative to the visible origin (5, 5).
  const json& path = full[kPath];
  // PDFium's bounds of a stroked path reach a whole stroke width beyond the rectangle.
  EXPECT_NEAR(path["x"].get<float>(), 10 - 5 - 2, 0.01);
  // The stroke width of 2 is added on both sides of the 100-point rectangle, giving 104.
  EXPECT_NEAR(path["width"].get<float>(), 104, 0.01);
  EXPECT_EQ(path["fill"], (json{{"color", {255, 0, 0}}, {"alpha", 255}}));
  EXPECT_EQ(path["stroke"], (json{{"color", {0, 0, 255}}, {"alpha", 255}}));
  EXPECT_EQ(path["strokeWidth"], 2.0);
  const json& image = full[kImage];
  // The image is placed at (200, 300), and taking off the crop corner leaves (195, 295). It has no
  // stroke, so its size is exactly the 50 x 40 of its matrix.
  EXPECT_NEAR(image["x"].get<float>(), 195, 0.01);
  EXPECT_NEAR(image["y"].get<float>(), 295, 0.01);
  EXPECT_NEAR(image["width"].get<float>(), 50, 0.01);
  EXPECT_NEAR(image["height"].get<float>(), 40, 0.01);

  const json& text = full[kText];
  EXPECT_EQ(text["text"], "Hello");
  EXPECT_EQ(text["font"], "Helvetica") << "subset tag removed";
  EXPECT_EQ(text["fontSize"], 12.0);
  EXPECT_TRUE(text.contains("fill"));
  // The size reported includes the text matrix: a font size of 1 scaled by 12 gives 12. In the
  // mirrored text the factor of -1 must not make the size negative.
  EXPECT_EQ(full[kScaled]["fontSize"], 12.0);
  EXPECT_EQ(full[kMirrored]["fontSize"], 10.0);
  EXPECT_FALSE(full[kClear].contains("fill")) << "fill alpha 0";
  // A zero width is a real value, the thinnest line a device can draw, so the member is present
  // instead of being left out.
  EXPECT_EQ(full[kHairline]["strokeWidth"], 0.0);

  // The turned text is described by the upright box around its turned box.
  const json& turned = full[kTurned];
  // "Turned" is about 38 points long at size 12, so at 45 degrees it spans about 38 * 0.71 = 27
  // points each way before the letters' height is added. Unturned, its box would be far lower than
  // 25.
  EXPECT_GT(turned["width"].get<float>(), 25);
  EXPECT_GT(turned["height"].get<float>(), 25);
  EXPECT_NEAR(turned["width"].get<float>(), turned["height"].get<float>(), 8);

  // Keys in their own order; members an object lacks are left out, never null.
  const std::string first = ::quorvan::json::to_text(list_objects_of(*doc, 0, true)->front());
  EXPECT_EQ(first.find(R"({"index":0,"kind":"text","x":)"), 0u) << first;
  // A failed search returns npos, which is larger than any string's size, so "less than the size"
  // means found.
  EXPECT_LT(first.find(R"("text":"Hello","fontSize":12.0,"font":"Helvetica","fill":{"color":[0,0,0],"alpha":255})"),
            first.size())
      << first;
  EXPECT_EQ(first.find("null"), std::string::npos) << first;
}

TEST_F(Objects, BriefListingLeavesOutTextsAndTextColoursOnly) {
  auto doc = open_bytes(objects_pdf());
  ASSERT_TRUE(doc);
  // The probe counts across both listings, so the 1 expected after the full listing means that
  // listing alone opened the text page.
  TextPageProbe probe(false);
  const json brief = listing(*doc, false);
  EXPECT_EQ(probe.loads(), 0) << "the brief listing opens no text page";
  const json full = listing(*doc, true);
  EXPECT_EQ(probe.loads(), 1);
  ASSERT_EQ(brief.size(), full.size());
  for (std::size_t i = 0; i < full.size(); ++i) {
    SCOPED_TRACE(i);
    // Paths, images, shadings and forms must be identical in both listings, colours included.
    if (full[i]["kind"] != "text") {
      EXPECT_EQ(brief[i], full[i]);
      continue;
    }
    // The expected brief entry is the full one without four keys, so any other difference in a
    // text object fails.
    json expected = full[i];
    for (const char* key : {"text", "fill", "stroke", "strokeWidth"}) expected.erase(key);
    EXPECT_EQ(brief[i], expected);
    EXPECT_TRUE(brief[i].contains("fontSize") && brief[i].contains("font"));
  }
}

TEST_F(Objects, ChosenObjectsComeInTheOrderAsked) {
  auto doc = open_bytes(objects_pdf());
  ASSERT_TRUE(doc);
  const json full = listing(*doc, true);
  // Repeated indices give repeated entries, and indices past the end are skipped without leaving a
  // gap. kCount is the first one past the end. 4000000000 does not fit a signed 32-bit integer and
  // would turn negative there, so it checks that the range test comes before any such conversion.
  struct Case {
    std::vector<std::uint32_t> indices;
    std::vector<int> expected;
  } cases[] = {
      {{3, 3, 99}, {3, 3}}, {{9, 0, 9}, {9, 0, 9}}, {{kCount}, {}}, {{4000000000u, 1}, {1}}, {{}, {}},
  };
  for (const auto& c : cases) {
    auto chosen = objects_info_of(*doc, 0, c.indices);
    ASSERT_TRUE(chosen);
    json expected = json::array();
    for (int i : c.expected) expected.push_back(full[i]);
    EXPECT_EQ(json::parse(::quorvan::json::to_text(*chosen)), expected) << json(c.indices).dump();
  }
  auto missing = objects_info_of(*doc, 1, std::vector<std::uint32_t>{0});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::NoSuchPage);
  // The error carries the document's number of pages, here 1, for the page index 1 that was asked
  // for.
  EXPECT_EQ(missing.error().count, 1u);
  auto empty_page = open_bytes(SimpleDoc({""}).build());
  ASSERT_TRUE(empty_page);
  auto none = list_objects_of(*empty_page, 0, true);
  ASSERT_TRUE(none);
  // A page without objects is a success with an empty list, not an error.
  EXPECT_TRUE(none->empty());
}

// A page of `n` text objects, each drawn in the font that reads "A" as U+0007.
std::string many_texts_pdf(int n) {
  // The map sends code 41 to the control character U+0007 and code 58 to "X". The string XAX
  // therefore decodes to X, U+0007, X, and the listing is expected to show U+FFFD in the middle.
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def 1 begincodespacerange "
      "<00> <FF> endcodespacerange 2 beginbfchar <41> <0007> <58> <0058> endbfchar endcmap "
      "CMapName currentdict /CMap defineresource pop end end";
  std::string content;
  for (int i = 0; i < n; ++i) {
    // Ten texts to a row, 50 points apart, with rows 12 points apart: 200 texts end at y = 760 -
    // 19 * 12 = 532, still on the page.
    content += "BT /F2 8 Tf " + std::to_string(20 + (i % 10) * 50) + " " + std::to_string(760 - (i / 10) * 12) +
               " Td (XAX) Tj ET\n";
  }
  SimpleDoc d({content});
  const int map = d.b.add(PdfBuilder::stream(cmap));
  const int font =
      d.b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + PdfBuilder::ref(map) + " >>");
  // The page object is replaced to give it the font. Its content stream is taken to be the object
  // right after it, so this depends on the order in which SimpleDoc adds the two.
  d.b.set(d.page_objects[0], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F2 " +
                                 PdfBuilder::ref(font) + " >> >> /Contents " + PdfBuilder::ref(d.page_objects[0] + 1) +
                                 " >>");
  return d.build();
}

TEST_F(Objects, TextPageIsReadOncePerListing) {
  constexpr int n = 200;
  auto doc = open_bytes(many_texts_pdf(n));
  ASSERT_TRUE(doc);
  {
    // Each probe has its own block, so the counts of one listing do not run into the next.
    TextPageProbe probe(false);
    auto list = list_objects_of(*doc, 0, true);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), static_cast<std::size_t>(n));
    for (const auto& info : *list) EXPECT_EQ(base::trim_white_space(info.text.value_or("")), "X\uFFFDX") << info.index;
    EXPECT_EQ(probe.loads(), 1);
    // One pass over the page's characters for the whole listing (a few for each word), not one per object.
    EXPECT_LE(probe.owner_queries(), 5 * n);
  }
  {
    // With true the probe makes the text page fail to open. The listing still succeeds, and each
    // text is present but empty.
    TextPageProbe probe(true);
    auto list = list_objects_of(*doc, 0, true);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), static_cast<std::size_t>(n));
    EXPECT_EQ(probe.loads(), 1) << "a refused text page is asked for once";
    for (const auto& info : *list) EXPECT_EQ(info.text, "") << info.index;
    auto chosen = objects_info_of(*doc, 0, std::vector<std::uint32_t>{0, 1, 2, 3});
    ASSERT_TRUE(chosen);
    // The second call asks again, once for four objects, so a refusal is remembered within a call
    // but not between calls.
    EXPECT_EQ(probe.loads(), 2);
  }
}

TEST_F(Objects, SubsetTagsAreStripped) {
  // A tag is exactly six capital letters and a plus sign, with a name after it. "ABCDEF+" stays
  // whole, since removing the tag would leave no name.
  const std::pair<const char*, const char*> cases[] = {
      {"ABCDEF+Arial", "Arial"},
      {"ABCDEF+", "ABCDEF+"},
      {"ABCDEf+Arial", "ABCDEf+Arial"},
      {"ABCDE+Arial", "ABCDE+Arial"},
      {"ABCDEFG+Arial", "ABCDEFG+Arial"},
      {"", ""},
      {"Arial", "Arial"},
      {"ABCDEF+A", "A"},
      {"ABCDEF-Arial", "ABCDEF-Arial"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_subset_prefix(in), out) << in;
}

// A page holding one form object: forms nested `levels` deep (the page's form included), the innermost
// holding the text "In" at (5, 5) in its own space; the page places the outer form by `placement`.
std::string nested_forms_pdf(int levels, const std::string& placement = "1 0 0 1 100 100") {
  PdfBuilder b;
  const int catalog = b.reserve(), pages = b.reserve(), page = b.reserve();
  const int helv = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  int inner = b.add(PdfBuilder::stream("BT /F1 10 Tf 5 5 Td (In) Tj ET",
                                       "/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /Font << /F1 " +
                                           PdfBuilder::ref(helv) + " >> >>"));
  // With one level the loop does not run, and the page's form holds the text itself. Each further
  // level wraps the form so far in a new one.
  for (int i = 1; i < levels; ++i) {
    // The matrix is the identity, so extra levels add depth without moving the text, and placement
    // alone decides where it shows.
    inner = b.add(PdfBuilder::stream("q 1 0 0 1 0 0 cm /X Do Q",
                                     "/Type /XObject /Subtype /Form /BBox [0 0 50 50] "
                                     "/Resources << /XObject << /X " +
                                         PdfBuilder::ref(inner) + " >> >>"));
  }
  // The plain text is painted first, so it is object 0 on the page and the outer form is object 1.
  const int contents = b.add(PdfBuilder::stream("BT /F1 10 Tf 400 400 Td (Top) Tj ET\nq " + placement + " cm /X Do Q"));
  b.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + PdfBuilder::ref(contents) +
                  " /Resources << /Font << /F1 " + PdfBuilder::ref(helv) + " >> /XObject << /X " +
                  PdfBuilder::ref(inner) + " >> >> >>");
  b.set(pages, "<< /Type /Pages /Kids [" + PdfBuilder::ref(page) + "] /Count 1 >>");
  b.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  return b.build(catalog);
}

TEST_F(Objects, TextInsideFormsUnderARectangle) {
  // "In" sits at about (105, 105)-(113, 112) on the page when the outer form is moved by (100, 100).
  struct Case {
    const char* what;
    int levels;
    std::string placement;
    pdf::Rect rect;
    bool expected;
  } cases[] = {
      {"text in the top-level form", 1, "1 0 0 1 100 100", {100, 100, 130, 130}, true},
      {"text one form down", 2, "1 0 0 1 100 100", {100, 100, 130, 130}, true},
      {"text eight forms below the top-level one: not searched", 9, "1 0 0 1 100 100", {100, 100, 130, 130}, false},
      {"text seven forms below the top-level one", 8, "1 0 0 1 100 100", {100, 100, 130, 130}, true},
      {"rectangle beside the text", 2, "1 0 0 1 100 100", {200, 200, 300, 300}, false},
      {"top-level text is no form's", 1, "1 0 0 1 100 100", {390, 390, 450, 450}, false},
      // The text's box in the form's own space, (5, 5)-(13, 12), is not where it shows on the page.
      {"rectangle over the text's place inside the form only", 2, "1 0 0 1 100 100", {0, 0, 20, 20}, false},
      {"text of a form drawn twice as large", 2, "2 0 0 2 100 100", {118, 118, 140, 140}, true},
      {"same rectangle, form at its own size", 2, "1 0 0 1 100 100", {118, 118, 140, 140}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = open_bytes(nested_forms_pdf(c.levels, c.placement));
    ASSERT_TRUE(doc);
    pdf::PdfiumLock lock;
    pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
    bool found = false;
    // PDFium returns null for an index past the last object, which ends the loop. The plain text
    // object is passed in as well and must count as no match.
    for (int i = 0; auto object = pdf::api(lock).FPDFPage_GetObject(page.get(), i); ++i) {
      found |= form_has_text_in_rect(object, c.rect, 0, lock);
    }
    EXPECT_EQ(found, c.expected);
  }
}

TEST_F(Objects, TextTouchingTheRectangleEdgeDoesNotCount) {
  auto doc = open_bytes(nested_forms_pdf(1));
  ASSERT_TRUE(doc);
  pdf::PdfiumLock lock;
  pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
  auto form = pdf::api(lock).FPDFPage_GetObject(page.get(), 1);
  ASSERT_EQ(pdf::api(lock).FPDFPageObj_GetType(form), pdf::FPDF_PAGEOBJ_FORM);
  // The box is in the form's own space, so the form's placement has to be added before it can be
  // compared with page coordinates.
  auto in_form = object_upright_box(pdf::api(lock).FPDFFormObj_GetObject(form, 0), lock);
  ASSERT_TRUE(in_form);
  // The form is moved by (100, 100) on the page.
  const auto box = pdf::Rect{in_form->left + 100, in_form->bottom + 100, in_form->right + 100, in_form->top + 100};
  // The text starts at about x = 105 on the page, so this confirms that the box is not empty and
  // was really shifted.
  ASSERT_GT(box.right, 105);
  const float w = 10;
  // Each touching rectangle shares an edge value with the text's box, so the comparison must be
  // strict. An overlap of 0.01 is already enough to count.
  struct Case {
    const char* what;
    pdf::Rect rect;
    bool expected;
  } cases[] = {
      {"right of it, touching", {box.right, box.bottom, box.right + w, box.top}, false},
      {"left of it, touching", {box.left - w, box.bottom, box.left, box.top}, false},
      {"above it, touching", {box.left, box.top, box.right, box.top + w}, false},
      {"below it, touching", {box.left, box.bottom - w, box.right, box.bottom}, false},
      {"overlapping a little", {box.right - 0.01f, box.bottom, box.right + w, box.top}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(form_has_text_in_rect(form, c.rect, 0, lock), c.expected) << c.what;
  // The rectangle covers the whole page, so only the starting depth of 8 can be the cause of the
  // refusal.
  EXPECT_FALSE(form_has_text_in_rect(form, {0, 0, 612, 792}, 8, lock)) << "past the depth limit";
  EXPECT_FALSE(form_has_text_in_rect(pdf::api(lock).FPDFPage_GetObject(page.get(), 0), {0, 0, 612, 792}, 0, lock))
      << "a text object is no form";
}

}  // namespace
}  // namespace quorvan::core
