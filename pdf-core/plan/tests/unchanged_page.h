#pragma once
// The small pages that show how an edit of one object can change the rest of the page in other readers
// (spot, ICC and CMYK colours, a white background, a layer that is off, a picture drawn twice, a clip and
// a scale left on, strokes and a clip in spot and CMYK colours, an opacity inherited), and the checks that the rest
// stays as it was: drawn pixel for pixel by poppler and mupdf, and read alike by both.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "pdf-core/plan/tests/plan_test_support.h"
#include "pdf-core/reading/render.h"

namespace quorvan::plan::test {
inline const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// A 200 x 200 page of `content` over the objects 4.. of `more`, with `resources` beside the font /F1
// (object 4) and `catalog` entries.
inline std::string page_pdf(const std::string& content, const std::string& resources,
                            std::vector<std::string> more = {}, const std::string& catalog = "") {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R " + catalog + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> " + resources +
          " >> /Contents 5 0 R >>",
      kFont,
      testkit::pdf_stream(content),
  };
  objects.insert(objects.end(), more.begin(), more.end());
  return testkit::pdf_of_objects(objects);
}

// "SECRET" in 14-point Helvetica on the baseline y 40 from x 20 (to x 77), alone in its text object.
inline const std::string kSecret = "BT /F1 14 Tf 20 40 Td (SECRET) Tj ET ";
// x 15..95, y 33..60 of the 200-point page: the secret word and nothing else drawn.
inline const Area kOverSecret{0.075f, 0.165f, 0.4f, 0.135f};

inline const std::string kSpotSpace =
    "/ColorSpace << /CS0 [/Separation /Orange /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
    "/C0 [0 0 0 0] /C1 [0 0.6 0.9 0] /N 1 >>] >>";

inline std::string spot_page() {
  return page_pdf("/CS0 cs 1 scn 20 120 160 60 re f BT /F1 14 Tf /CS0 cs 0.8 scn 20 90 Td (SPOTWORD) Tj ET " + kSecret +
                      "BT /F1 12 Tf 0.1 0.7 0.2 0.05 k 20 12 Td (CMYKWORD) Tj ET",
                  kSpotSpace);
}

// Everything drawn half opaque in CMYK blue, by a state the page inherits from its page tree: a rectangle
// (20..180 x 120..180), "HALFWORD" at y 90 and the secret word.
inline std::string translucent_page() {
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 4 0 R >> "
      "/ExtGState << /GS0 << /Type /ExtGState /ca 0.5 /CA 0.5 >> >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>",
      kFont,
      testkit::pdf_stream("/GS0 gs 1 1 0 0 k 20 120 160 60 re f BT /F1 14 Tf 20 90 Td (HALFWORD) Tj ET " + kSecret),
  });
}

// Two rectangles stroked 4 wide in the spot colour (20..90 x 20..80 and 110..180 x 20..80), a word at
// y 100, and a CMYK rectangle (20..90 x 110..170) that is filled and clips what follows: a second
// rectangle in the colour it leaves, drawn only at 60..90 x 140..170.
inline std::string stroked_page() {
  return page_pdf(
      "q /CS0 CS 1 SCN 4 w 20 20 70 60 re S 110 20 70 60 re S Q BT /F1 12 Tf 110 100 Td (STROKES) Tj ET "
      "0.6 0 0.9 0.1 k 20 110 70 60 re W f 60 140 100 50 re f",
      kSpotSpace);
}

// An RGB profile from the corpus (the output intent of a PDF/A file).
inline std::string rgb_profile() {
  return testkit::run_tool("qpdf --show-object=7 --filtered-stream-data " +
                           testkit::quote(testkit::corpus("font-type1c-pdfa.pdf")))
      .out;
}

inline std::string icc_page() {
  return page_pdf(
      "/CS1 cs 0.9 0.3 0.1 sc 20 120 160 60 re f BT /F1 14 Tf /CS1 cs 0.1 0.4 0.9 sc 20 90 Td "
      "(ICCWORD) Tj ET " +
          kSecret,
      "/ColorSpace << /CS1 [/ICCBased 6 0 R] >>", {testkit::pdf_stream(rgb_profile(), "/N 3")});
}

inline std::string white_background_page() {
  return page_pdf("1 1 1 rg 0 0 200 200 re f 0 g BT /F1 14 Tf 20 90 Td (ABOVEWORD) Tj ET " + kSecret +
                      "BT /F1 14 Tf 20 12 Td (BELOWWORD) Tj ET",
                  "");
}

// Layer "Off" is hidden by default, "On" shown.
inline std::string layered_page() {
  return page_pdf(
      "/OC /Off BDC BT /F1 14 Tf 20 150 Td (HIDDENLAYER) Tj ET 1 0 0 rg 20 110 60 25 re f EMC "
      "/OC /On BDC 0 0 1 rg BT /F1 14 Tf 20 90 Td (SHOWNLAYER) Tj ET EMC 0 g " +
          kSecret,
      "/Properties << /On 6 0 R /Off 7 0 R >>", {"<< /Type /OCG /Name (On) >>", "<< /Type /OCG /Name (Off) >>"},
      "/OCProperties << /OCGs [6 0 R 7 0 R] /D << /ON [6 0 R] /OFF [7 0 R] /Order [6 0 R 7 0 R] >> >>");
}

// One 16 x 16 picture drawn twice: at 20..80 x 120..180 and at 120..180 x 120..180.
inline std::string twice_drawn_image_page() {
  std::string pixels;
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) pixels += {static_cast<char>(16 * i + 1), static_cast<char>(16 * j + 1), '\x4d'};
  return page_pdf(
      "q 60 0 0 60 20 120 cm /Im1 Do Q q 60 0 0 60 120 120 cm /Im1 Do Q BT /F1 14 Tf 20 40 Td "
      "(KEEPWORD) Tj ET",
      "/XObject << /Im1 6 0 R >>",
      {testkit::pdf_stream(pixels,
                           "/Type /XObject /Subtype /Image /Width 16 /Height 16 "
                           "/ColorSpace /DeviceRGB /BitsPerComponent 8")});
}

// "SECRET" drawn as kSecret through a scale of 2, under a clip to the page's lower half, neither undone.
inline std::string unbalanced_page() {
  return page_pdf(
      "0 0 200 100 re W n 2 0 0 2 0 0 cm BT /F1 7 Tf 10 20 Td (SECRET) Tj ET "
      "BT /F1 6 Tf 10 6 Td (LOWWORD) Tj ET",
      "");
}

// A blue rectangle, then "HALFWORD" at y 90 and the secret word in green, after a state the page's resources
// do not name, which readers pass over.
inline std::string unnamed_state_page() {
  return page_pdf("/GS9 gs 0 0 1 rg 20 120 160 60 re f 0 1 0 rg BT /F1 14 Tf 20 90 Td (HALFWORD) Tj ET " + kSecret, "");
}

// A form drawing a blue rectangle (20..180 x 120..180) with a red border 4 wide, then "FORMWORD" at y 90 and
// the secret word.
inline std::string form_page() {
  return page_pdf("q /Fm1 Do Q BT /F1 14 Tf 20 90 Td (FORMWORD) Tj ET " + kSecret, "/XObject << /Fm1 6 0 R >>",
                  {testkit::pdf_stream("0 0 1 rg 1 0 0 RG 4 w 20 120 160 60 re B",
                                       "/Type /XObject /Subtype /Form /BBox [0 0 200 200]")});
}

// The secret word, then after a state the page's resources do not name a blue rectangle 20..90 x 110..170
// that is filled and clips what follows, and a red one drawn only at 60..90 x 140..170.
inline std::string unnamed_state_clip_page() {
  return page_pdf(kSecret + "/GS9 gs 0 0 1 rg 20 110 70 60 re W f 1 0 0 rg 60 140 100 50 re f", "");
}

inline std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  std::sort(out.begin(), out.end());
  return out;
}

inline std::string mupdf_text(const fs::path& pdf) {
  return testkit::run_tool("mutool draw -q -F txt -o - " + testkit::quote(pdf) + " 1").out;
}

// The page as the window draws it: PDFium's drawing of the open document, 200 pixels across.
inline std::optional<Ppm> window_drawing(core::OwnedDocument& doc) {
  auto bmp = core::render_page_bitmap(doc, 0, core::WidthTarget{200});
  if (!bmp) return std::nullopt;
  Ppm p{static_cast<int>(bmp->width), static_cast<int>(bmp->height), {}};
  for (std::size_t i = 0; i + 3 < bmp->pixel_bytes(); i += 4)
    p.rgb.append(reinterpret_cast<const char*>(bmp->pixels()) + i, 3);
  return p;
}

// Pixels outside every area of `areas` grown by `margin` points that differ between two renders of a w x h
// point page.
inline int differing_outside(const Ppm& a, const Ppm& b, const std::vector<Area>& areas, float w, float h,
                             float margin) {
  int differ = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const float px = (x + 0.5f) * w / a.width, py = h - (y + 0.5f) * h / a.height;
      const bool inside = std::any_of(areas.begin(), areas.end(), [&](const Area& area) {
        const float l = area.x * w - margin, r = (area.x + area.width) * w + margin;
        const float bottom = area.y * h - margin, top = (area.y + area.height) * h + margin;
        return px > l && px < r && py > bottom && py < top;
      });
      if (!inside) differ += a.at(x, y) != b.at(x, y);
    }
  }
  return differ;
}

// Both readers draw `out` (a plain file of a w x h point page) pixel for pixel as `src` outside `areas`
// (grown by `margin` points).
inline void expect_drawn_alike_outside(const fs::path& src, const fs::path& out, const std::vector<Area>& areas,
                                       float w, float h, float margin) {
  testkit::TempDir was, is;
  for (auto render : {&render_poppler, &render_mupdf}) {
    auto r0 = (*render)(src, 1, was.path());
    auto r1 = (*render)(out, 1, is.path());
    ASSERT_TRUE(r0 && r1);
    ASSERT_EQ(r0->width, r1->width);
    ASSERT_EQ(r0->height, r1->height);
    EXPECT_EQ(differing_outside(*r0, *r1, areas, w, h, margin), 0) << (render == &render_poppler ? "poppler" : "mupdf");
  }
}

// Both readers read the words of `out` as those of `src`, poppler's in their places, but for the words of
// `skip`, left out on both sides, and those of `added`, left out of `out`'s.
inline void expect_read_alike_but(const fs::path& src, const fs::path& out, const std::vector<std::string>& skip,
                                  const std::vector<std::string>& added = {}) {
  auto skipped = [&](const std::string& w) {
    return std::find(skip.begin(), skip.end(), w) != skip.end() ||
           std::find(added.begin(), added.end(), w) != added.end();
  };
  const PageWords before = pdftotext_words(src, 1), after = pdftotext_words(out, 1);
  std::vector<std::string> kept;
  for (const Word& w : before.words) {
    if (skipped(w.text)) continue;
    kept.push_back(w.text);
    const bool found = std::any_of(after.words.begin(), after.words.end(), [&](const Word& x) {
      return x.text == w.text && std::abs(x.x_min - w.x_min) < 0.01f && std::abs(x.y_min - w.y_min) < 0.01f;
    });
    EXPECT_TRUE(found) << w.text;
  }
  EXPECT_EQ(std::count_if(after.words.begin(), after.words.end(), [&](const Word& w) { return !skipped(w.text); }),
            static_cast<std::ptrdiff_t>(kept.size()));
  std::vector<std::string> expected = words_of(mupdf_text(src));
  for (const std::string& g : skip) {
    auto it = std::find(expected.begin(), expected.end(), g);
    EXPECT_NE(it, expected.end()) << g << " is not in the source";
    if (it != expected.end()) expected.erase(it);
  }
  std::vector<std::string> read = words_of(mupdf_text(out));
  std::erase_if(read, skipped);
  EXPECT_EQ(read, expected);
}

// Neither poppler nor the file's bytes hold `word`.
inline void expect_gone(const fs::path& out, const std::string& word) {
  EXPECT_EQ(pdftotext_page(out, 1).find(word), std::string::npos) << word;
  EXPECT_EQ(uncompressed(out).find(word), std::string::npos) << word << " stays in the file";
}

}  // namespace quorvan::plan::test
