#include "pdf-core/annotations/annotations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <regex>

#include "pdf-core/document/open.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/document/pdf_date.h"
#include "pdf-core/tests/edit_check.h"

namespace quorvan::core {
namespace {
using namespace edit_check;
using nlohmann::json;

constexpr const char* kDate = "u:D:20240305060708Z00'00'";

std::chrono::system_clock::time_point fixed_time() {
  using namespace std::chrono;
  return sys_days{year{2024} / 3 / 5} + hours{6} + minutes{7} + seconds{8};
}

// Three pages 400 x 300: unturned with a crop box from (20, 10), turned by 90 with the same crop box, and
// turned by 270 without one.
std::string three_pages() {
  testkit::TinyPage a;
  a.width = 400, a.height = 300;
  a.crop_box = std::vector<float>{20, 10, 380, 290};
  testkit::TinyPage b = a;
  b.rotate = 90;
  testkit::TinyPage c;
  c.width = 400, c.height = 300, c.rotate = 270;
  return testkit::tiny_pdf({a, b, c});
}

Ink ink(std::uint64_t page, std::vector<Stroke> strokes, Color color, float width, float opacity = 1.0f,
        bool closed = false) {
  Ink k;
  k.page = page;
  k.strokes = std::move(strokes);
  k.color = color;
  k.width = width;
  k.opacity = opacity;
  k.closed = closed;
  return k;
}

Callout callout(std::uint64_t page, float x, float y, float w, float h, std::string contents,
                std::optional<FractionPoint> tip = std::nullopt, std::optional<std::string> author = std::nullopt) {
  Callout c;
  c.page = page;
  c.x = x, c.y = y, c.width = w, c.height = h;
  c.tip = tip;
  c.color = {200, 0, 0};
  c.contents = std::move(contents);
  c.author = std::move(author);
  return c;
}

void expect_numbers(const json& array, const std::vector<float>& want, const char* what) {
  const auto got = json_numbers(array);
  ASSERT_EQ(got.size(), want.size()) << what << ": " << array.dump();
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 2e-3) << what << " [" << i << "]";
}

std::size_t count_of(const std::string& text, const std::regex& re) {
  return static_cast<std::size_t>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

class Annotations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
  testkit::TempDir dir;
  ScopedPdfDateClock clock{fixed_time};

  // The callouts added to three_pages() and saved as `name`; the file passes qpdf's check.
  std::filesystem::path saved_callouts(const std::vector<Callout>& callouts, const std::string& name) {
    auto doc = open_bytes(three_pages());
    pdf::PdfiumLock lock;
    auto st = add_freetext_annotations(doc->document, callouts, lock);
    EXPECT_TRUE(st) << st.error().text;
    const auto path = dir / name;
    save_to(doc->document, path, lock);
    expect_qpdf_clean(path);
    return path;
  }
};

TEST_F(Annotations, AlphaOfOpacity) {
  struct Case {
    float opacity;
    int alpha;
  } cases[] = {{0, 0}, {0.5f, 128}, {1, 255}, {2, 255}, {-1, 0}, {NAN, 0}, {0.002f, 1}, {0.0019f, 0}, {INFINITY, 255}};
  for (const auto& c : cases) EXPECT_EQ(alpha_of(c.opacity), c.alpha) << c.opacity;
}

TEST_F(Annotations, InksBecomeInkAnnotationsWithStrokesAndAppearance) {
  auto doc = open_bytes(three_pages());
  const std::vector<Ink> inks = {
      // No stroke of two points: nothing, not even a look at the page the document lacks.
      ink(7, {{{0.5f, 0.5f}}, {}}, {0, 0, 0}, 1),
      // The one-point stroke is dropped; width 0.5 still grows the rectangle by a point.
      ink(0, {{{0.5f, 0.5f}}, {{0.1f, 0.1f}, {0.5f, 0.9f}, {0.9f, 0.1f}}}, {255, 0, 0}, 0.5f, 0.5f),
      // Closed: the three-point stroke is closed, the two-point one stays open.
      ink(0, {{{0.2f, 0.5f}, {0.8f, 0.5f}}, {{0.3f, 0.2f}, {0.5f, 0.4f}, {0.7f, 0.2f}}}, {0, 0, 255}, 4, 2, true),
      ink(1, {{{0, 0}, {1, 1}}}, {0, 160, 0}, 6),
      ink(2, {{{0, 0}, {1, 0}}}, {0, 0, 0}, 1, -1),
  };
  pdf::PdfiumLock lock;
  ASSERT_TRUE(add_ink_annotations(doc->document, inks, lock));
  const auto path = dir / "inks.pdf";
  save_to(doc->document, path, lock);
  expect_qpdf_clean(path);

  const auto pages = qpdf_page_annotations(path);
  ASSERT_EQ(pages.size(), 3u);
  ASSERT_EQ(pages[0].size(), 2u);
  ASSERT_EQ(pages[1].size(), 1u);
  ASSERT_EQ(pages[2].size(), 1u);
  for (const auto& page : pages) {
    for (const auto& a : page) {
      EXPECT_EQ(a["/Subtype"], "/Ink");
      EXPECT_EQ(a["/CreationDate"], kDate);
      EXPECT_EQ(a["/M"], kDate);
      EXPECT_EQ(a.value("/F", 0), 4);  // printed
      ASSERT_TRUE(a.contains("/AP") && a["/AP"].contains("/N")) << a.dump();
    }
  }
  // Points of the shown page in unrotated page space: x = 20 + fx * 360, y = 10 + fy * 280.
  const json& thin = pages[0][0];
  ASSERT_EQ(thin["/InkList"].size(), 1u);
  expect_numbers(thin["/InkList"][0], {56, 38, 200, 262, 344, 38}, "thin strokes");
  expect_numbers(thin["/Rect"], {55, 37, 345, 263}, "thin rect");
  expect_numbers(thin["/C"], {1, 0, 0}, "thin colour");
  EXPECT_NEAR(thin["/CA"].get<float>(), 128 / 255.0f, 1e-3);

  const json& closed = pages[0][1];
  ASSERT_EQ(closed["/InkList"].size(), 2u);
  expect_numbers(closed["/InkList"][0], {92, 150, 308, 150}, "open stroke");
  expect_numbers(closed["/Rect"], {88, 62, 312, 154}, "wide rect");
  EXPECT_NEAR(closed["/CA"].get<float>(), 1, 1e-6);
  const std::string drawn = qpdf_stream_data(path, closed["/AP"]["/N"]);
  EXPECT_EQ(count_of(drawn, std::regex(R"(\bh\b)")), 1u) << drawn;
  EXPECT_EQ(count_of(drawn, std::regex(R"(\bS\b)")), 2u) << drawn;
  EXPECT_NE(drawn.find("1 J"), std::string::npos) << drawn;  // round caps
  EXPECT_NE(drawn.find("1 j"), std::string::npos) << drawn;  // round joins

  // Turned by 90: the shown (0, 0) lies at (ox + uw, oy), the shown (1, 1) at (ox, oy + uh).
  expect_numbers(pages[1][0]["/InkList"][0], {380, 10, 20, 290}, "turned by 90");
  // Turned by 270: the shown (0, 0) lies at (ox, oy + uh).
  expect_numbers(pages[2][0]["/InkList"][0], {0, 300, 0, 0}, "turned by 270");
  EXPECT_NEAR(pages[2][0]["/CA"].get<float>(), 0, 1e-6);

  for (const char* tool : {"pdftoppm", "mutool"}) {
    SCOPED_TRACE(tool);
    // The closed ink's open stroke runs along the shown y 140 (page y 150) from x 72 to 288.
    auto first = render_with(tool, path, 1, dir);
    ASSERT_EQ(first.width, 360);
    ASSERT_EQ(first.height, 280);
    auto blue = first.at(180, 280 - 140);
    EXPECT_GT(blue[2], 200);
    EXPECT_LT(blue[0], 60);
    EXPECT_TRUE(first.white(180, 280 - 150));
    // On the turned page the stroke runs from the shown lower-left to the upper-right corner.
    auto turned = render_with(tool, path, 2, dir);
    ASSERT_EQ(turned.width, 280);
    ASSERT_EQ(turned.height, 360);
    auto green = turned.at(140, 360 - 180);
    EXPECT_GT(green[1], 120);
    EXPECT_LT(green[0], 60);
    EXPECT_TRUE(turned.white(140, 360 - 60));
  }
}

TEST_F(Annotations, InkRefusals) {
  const Stroke line = {{0.1f, 0.1f}, {0.9f, 0.9f}};
  struct Case {
    const char* name;
    std::vector<Ink> inks;
    const char* text;  // a part of the error text
  } cases[] = {
      {"page past the end", {ink(3, {line}, {0, 0, 0}, 1)}, "в документе нет такой страницы"},
      {"page beyond 32 bits", {ink(std::uint64_t{1} << 32, {line}, {0, 0, 0}, 1)}, "в документе нет такой страницы"},
      {"negative width", {ink(0, {line}, {0, 0, 0}, -1)}, ""},
      // The first failure ends the list: the ink after it is not made.
      {"later inks are not looked at",
       {ink(9, {line}, {0, 0, 0}, 1), ink(0, {line}, {0, 0, 0}, 1)},
       "в документе нет такой страницы"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = open_bytes(three_pages());
    pdf::PdfiumLock lock;
    auto st = add_ink_annotations(doc->document, c.inks, lock);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().kind, ErrorKind::Pdfium);
    EXPECT_NE(st.error().text.find(c.text), std::string::npos) << st.error().text;
    const auto path = dir / "refused.pdf";
    save_to(doc->document, path, lock);
    EXPECT_TRUE(qpdf_page_annotations(path)[0].empty());
  }
}

TEST_F(Annotations, CalloutsBecomeFreeTextWithAppearanceAndArrows) {
  const std::vector<Callout> callouts = {
      // Tip right of the box, within its height: a leader from the box's right edge.
      callout(0, 0.1f, 0.5f, 0.4f, 0.3f, "Hello", FractionPoint{0.8f, 0.6f}, "Анна"),
      callout(9, 0.1f, 0.1f, 0.2f, 0.2f, "   "),  // blank, no tip: skipped without a look at the page
      callout(0, 0.6f, 0.1f, 0.2f, 0.2f, "   ", FractionPoint{0.7f, 0.2f}),  // blank with a tip inside: no arrow
      callout(0, 0.05f, 0.05f, 0, 0, "x", std::nullopt, "  "),               // a 1 x 1 box, no author
      callout(0, 0.5f, 0.8f, 0.1f, 0.1f, "near", FractionPoint{216.5f / 360, 0.85f}),  // tip half a point out
      callout(0, 0.6f, 0.5f, 0.2f, 0.1f, "up", FractionPoint{0.7f, 0.9f}),
      callout(1, 0.2f, 0.2f, 0.6f, 0.3f, "Upright text", FractionPoint{0.5f, 0.05f}),
  };
  const auto path = saved_callouts(callouts, "callouts.pdf");

  const auto pages = qpdf_page_annotations(path);
  ASSERT_EQ(pages.size(), 3u);
  std::vector<std::string> kinds;
  for (const auto& a : pages[0]) kinds.push_back(a["/Subtype"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"/FreeText", "/Ink", "/FreeText", "/FreeText", "/FreeText", "/FreeText",
                                             "/Ink"}));
  ASSERT_EQ(pages[0].size(), 7u);
  ASSERT_EQ(pages[1].size(), 2u);
  EXPECT_TRUE(pages[2].empty());

  for (const auto* page : {&pages[0], &pages[1]}) {
    for (const auto& a : *page) {
      EXPECT_EQ(a["/CreationDate"], kDate);
      EXPECT_EQ(a["/M"], kDate);
      EXPECT_EQ(a.value("/F", 0), 4);
      ASSERT_TRUE(a.contains("/AP") && a["/AP"].contains("/N")) << a.dump();
      expect_numbers(a["/C"], {200 / 255.0f, 0, 0}, "colour");
      if (a["/Subtype"] != "/FreeText") continue;
      // Readers that draw free text themselves need the default appearance.
      ASSERT_TRUE(a.contains("/DA")) << a.dump();
      EXPECT_NE(a["/DA"].get<std::string>().find(" Tf"), std::string::npos);
      EXPECT_FALSE(qpdf_stream_data(path, a["/AP"]["/N"]).empty());
    }
  }
  // Box shown at x 36..180, y 140..224 of the visible 360 x 280, from the visible origin (20, 10).
  const json& hello = pages[0][0];
  EXPECT_EQ(hello["/Contents"], "u:Hello");
  EXPECT_EQ(hello["/T"], "u:Анна");
  expect_numbers(hello["/Rect"], {56, 150, 200, 234}, "box");
  // The leader from (180, 168) shown to the tip (288, 168), and two 9-point arms turned 0.45 radian.
  const json& arrow = pages[0][1];
  ASSERT_EQ(arrow["/InkList"].size(), 3u);
  expect_numbers(arrow["/InkList"][0], {200, 178, 308, 178}, "leader");
  expect_numbers(arrow["/InkList"][1], {308 - 8.104024f, 178 - 3.9146895f, 308, 178}, "arm");
  expect_numbers(arrow["/InkList"][2], {308 - 8.104024f, 178 + 3.9146895f, 308, 178}, "arm");
  expect_numbers(arrow["/Rect"], {198.5f, 172.58531f, 309.5f, 183.41469f}, "arrow rect");

  EXPECT_EQ(pages[0][2]["/Contents"], "u:   ");
  const json& tiny = pages[0][3];
  expect_numbers(tiny["/Rect"], {38, 24, 39, 25}, "1 x 1 box");
  EXPECT_FALSE(tiny.contains("/T"));
  EXPECT_FALSE(hello.contains("/Popup"));

  // Turned by 90: the box shown at x 56..224, y 72..180 lies in page space at x 200..308, y 66..234.
  expect_numbers(pages[1][0]["/Rect"], {200, 66, 308, 234}, "turned box");

  for (const char* tool : {"pdftoppm", "mutool"}) {
    SCOPED_TRACE(tool);
    auto r = render_with(tool, path, 1, dir);
    ASSERT_EQ(r.width, 360);
    auto border = r.at(36, 280 - 182);
    EXPECT_GT(border[0], 150);
    EXPECT_LT(border[1], 120);
    auto leader = r.at(234, 280 - 168);
    EXPECT_GT(leader[0], 150);
    EXPECT_LT(leader[1], 120);
    // Text in the box's top line, none low in the box.
    int text_ink = 0, low_ink = 0;
    for (int y = 280 - 224 + 2; y < 280 - 224 + 14; ++y)
      for (int x = 39; x < 75; ++x) text_ink += !r.white(x, y);
    for (int y = 280 - 150 - 12; y < 280 - 150 - 2; ++y)
      for (int x = 39; x < 175; ++x) low_ink += !r.white(x, y);
    EXPECT_GT(text_ink, 20);
    EXPECT_EQ(low_ink, 0);

    // On the turned page the text stands upright: at the top of the box as shown, the arrow below it.
    auto turned = render_with(tool, path, 2, dir);
    ASSERT_EQ(turned.width, 280);
    ASSERT_EQ(turned.height, 360);
    int top_ink = 0, bottom_ink = 0;
    for (int y = 360 - 180 + 2; y < 360 - 180 + 14; ++y)
      for (int x = 59; x < 150; ++x) top_ink += !turned.white(x, y);
    for (int y = 360 - 72 - 14; y < 360 - 72 - 2; ++y)
      for (int x = 59; x < 220; ++x) bottom_ink += !turned.white(x, y);
    EXPECT_GT(top_ink, 40);
    EXPECT_EQ(bottom_ink, 0);
    auto down = turned.at(140, 360 - 45);
    EXPECT_GT(down[0], 150);
    EXPECT_LT(down[1], 120);
  }
}

TEST_F(Annotations, TextBoxesDrawTheirTextAtTheirSizeWithoutAFrame) {
  // Boxes shown at x 36..216 of the visible 360 x 280: one at 24 points, low on the page; one with a size
  // that is no size (drawn at the callout size), high on the page.
  auto box = [](float y, float size, std::string text) {
    Callout c = callout(0, 0.1f, y, 0.5f, 0.25f, std::move(text));
    c.color = {0, 0, 160};
    c.size_pt = size;
    return c;
  };
  const auto path =
      saved_callouts({box(0.1f, 24, "\u0416\u0434\u0451\u043c HH"), box(0.6f, NAN, "HH")}, "text-boxes.pdf");

  const auto pages = qpdf_page_annotations(path);
  ASSERT_EQ(pages[0].size(), 2u);
  for (const auto& a : pages[0]) {
    EXPECT_EQ(a["/Subtype"], "/FreeText");
    EXPECT_EQ(a.value("/F", 0), 4);
    ASSERT_TRUE(a.contains("/AP") && a["/AP"].contains("/N")) << a.dump();
  }
  EXPECT_NE(pages[0][0]["/DA"].get<std::string>().find(" 24 Tf"), std::string::npos) << pages[0][0].dump();
  EXPECT_NE(pages[0][1]["/DA"].get<std::string>().find(" 11 Tf"), std::string::npos) << pages[0][1].dump();

  for (const char* tool : {"pdftoppm", "mutool"}) {
    SCOPED_TRACE(tool);
    auto r = render_with(tool, path, 1, dir);
    ASSERT_EQ(r.width, 360);
    // The rows with ink inside a box (shown y from the bottom) and whether its left edge has any.
    auto ink_rows = [&](int bottom, int top) {
      int rows = 0;
      for (int y = 280 - top; y < 280 - bottom; ++y) {
        bool any = false;
        for (int x = 38; x < 214; ++x) any = any || !r.white(x, y);
        rows += any;
      }
      return rows;
    };
    auto left_edge_ink = [&](int bottom, int top) {
      int n = 0;
      for (int y = 280 - top + 3; y < 280 - bottom - 3; ++y) n += !r.white(36, y) || !r.white(37, y);
      return n;
    };
    EXPECT_EQ(left_edge_ink(28, 98), 0) << "no frame";
    EXPECT_EQ(left_edge_ink(168, 238), 0) << "no frame";
    const int large = ink_rows(28, 98), small = ink_rows(168, 238);
    EXPECT_GT(large, 16) << "24-point letters";
    EXPECT_GT(small, 5);
    EXPECT_LT(small, 12) << "11-point letters";
    auto blue = [&](int bottom, int top) {
      for (int y = 280 - top; y < 280 - bottom; ++y)
        for (int x = 38; x < 214; ++x)
          if (auto p = r.at(x, y); p[2] > 100 && p[0] < 60 && p[1] < 60) return true;
      return false;
    };
    EXPECT_TRUE(blue(28, 98)) << "the text in its colour";
  }
}

TEST_F(Annotations, CalloutRefusalsAndPlacesThatAreNotNumbers) {
  struct Case {
    const char* name;
    Callout callout;
    std::optional<CoreError> error;  // none: made, with `annotations` on page 0
    std::size_t annotations;
  } cases[] = {
      {"page past the end", callout(3, 0.1f, 0.1f, 0.2f, 0.2f, "a"), CoreError::pdfium(""), 0},
      {"box not a number", callout(0, NAN, 0.1f, 0.2f, 0.2f, "a"),
       CoreError::malformed("у выноски неверное место на странице"), 0},
      {"box beyond the float range", callout(0, 0.1f, 3e38f, 0.2f, 0.2f, "a"),
       CoreError::malformed("у выноски неверное место на странице"), 0},
      {"size not a number gives a point", callout(0, 0.1f, 0.1f, NAN, NAN, "a"), std::nullopt, 1},
      {"tip not a number: no arrow", callout(0, 0.1f, 0.1f, 0.2f, 0.2f, "a", FractionPoint{NAN, 0.5f}), std::nullopt,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = open_bytes(three_pages());
    pdf::PdfiumLock lock;
    auto st = add_freetext_annotations(doc->document, std::span(&c.callout, 1), lock);
    if (c.error) {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().kind, c.error->kind);
      if (c.error->kind == ErrorKind::Pdfium) {
        EXPECT_NE(st.error().text.find("в документе нет такой страницы"), std::string::npos) << st.error().text;
      } else {
        EXPECT_EQ(st.error(), *c.error);
      }
    } else {
      ASSERT_TRUE(st) << st.error().text;
    }
    const auto path = dir / "callout.pdf";
    save_to(doc->document, path, lock);
    expect_qpdf_clean(path);
    EXPECT_EQ(qpdf_page_annotations(path)[0].size(), c.annotations);
  }
}

TEST_F(Annotations, AppearancesIgnoreTheLocale) {
  auto doc = open_bytes(three_pages());
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8")) {
    GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  }
  Status inks, callouts;
  {
    pdf::PdfiumLock lock;
    const std::vector<Ink> ink_list = {ink(1, {{{0.13f, 0.27f}, {0.61f, 0.33f}}}, {10, 20, 30}, 1.25f, 0.4f)};
    const std::vector<Callout> callout_list = {
        callout(1, 0.13f, 0.21f, 0.37f, 0.19f, "Wert 1,5", FractionPoint{0.9f, 0.9f})};
    inks = add_ink_annotations(doc->document, ink_list, lock);
    callouts = add_freetext_annotations(doc->document, callout_list, lock);
  }
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(inks);
  ASSERT_TRUE(callouts);
  pdf::PdfiumLock lock;
  const auto path = dir / "locale.pdf";
  save_to(doc->document, path, lock);
  expect_qpdf_clean(path);
  const auto pages = qpdf_page_annotations(path);
  ASSERT_EQ(pages[1].size(), 3u);
  const std::regex comma(R"(\d,\d)");
  for (const auto& a : pages[1]) {
    const std::string drawn = qpdf_stream_data(path, a["/AP"]["/N"]);
    EXPECT_FALSE(std::regex_search(drawn, comma)) << drawn;
    EXPECT_TRUE(std::regex_search(drawn, std::regex(R"(\d\.\d)"))) << drawn;
    if (a.contains("/DA")) {
      EXPECT_FALSE(std::regex_search(a["/DA"].get<std::string>(), comma)) << a["/DA"];
    }
  }
}

// Real files with turned pages and crop boxes: a stroke across the middle of the page as shown and a
// callout box near its top left land where the reader sees them.
TEST_F(Annotations, CorpusPagesAsShown) {
  for (const char* name : {"rotate-20p-mixed.pdf", "boxes-crop-and-rotate-8p.pdf"}) {
    SCOPED_TRACE(name);
    auto doc = open_document_file(testkit::corpus(name), std::nullopt);
    ASSERT_TRUE(doc);
    pdf::PdfiumLock lock;
    // One page of each rotation.
    std::vector<int> chosen;
    std::vector<std::uint16_t> seen;
    for (int i = 0; i < (*doc)->document.page_count(lock); ++i) {
      pdf::Page page = pdf::load_page((*doc)->document.get(), i, lock);
      const auto g = page_geometry(page.get(), lock);
      if (std::find(seen.begin(), seen.end(), g.rotation_deg) != seen.end()) continue;
      seen.push_back(g.rotation_deg);
      chosen.push_back(i);
    }
    ASSERT_EQ(chosen.size(), 4u);
    std::vector<Ink> inks;
    std::vector<Callout> callouts;
    for (int i : chosen) {
      inks.push_back(ink(i, {{{0.2f, 0.5f}, {0.8f, 0.5f}}}, {0, 0, 255}, 6));
      callouts.push_back(callout(i, 0.1f, 0.7f, 0.3f, 0.2f, "Note"));
    }
    ASSERT_TRUE(add_ink_annotations((*doc)->document, inks, lock));
    ASSERT_TRUE(add_freetext_annotations((*doc)->document, callouts, lock));
    const auto path = dir / "corpus.pdf";
    save_to((*doc)->document, path, lock);
    expect_qpdf_clean(path);
    for (const char* tool : {"pdftoppm", "mutool"}) {
      SCOPED_TRACE(tool);
      const int last = *std::max_element(chosen.begin(), chosen.end()) + 1;
      const auto rasters = render_all_with(tool, path, dir, 1, last);
      ASSERT_EQ(rasters.size(), static_cast<std::size_t>(last));
      for (int i : chosen) {
        SCOPED_TRACE(i);
        const Raster& r = rasters[i];
        ASSERT_GT(r.width, 0);
        const int mid_row = r.height / 2;
        for (float fx : {0.25f, 0.5f, 0.75f}) {
          auto px = r.at(static_cast<int>(fx * r.width), mid_row);
          EXPECT_GT(px[2], 180) << fx;
          EXPECT_LT(px[0], 80) << fx;
        }
        // The box's left edge at 0.1 of the shown width, between 0.7 and 0.9 of the height.
        const int left = static_cast<int>(std::lround(0.1 * r.width));
        const int row = static_cast<int>(r.height * (1 - 0.8));
        bool red = false;
        for (int x = left - 1; x <= left + 1; ++x) {
          auto px = r.at(x, row);
          red = red || (px[0] > 150 && px[1] < 120 && px[2] < 120);
        }
        EXPECT_TRUE(red);
      }
    }
  }
}

}  // namespace
}  // namespace quorvan::core
