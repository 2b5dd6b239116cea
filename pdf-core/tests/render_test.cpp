#include "pdf-core/document/owned_document.h"
#include "pdf-core/reading/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "pdf-core/document/open.h"
#include "pdf-core/reading/render_buffers.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {
using testkit::corpus;

class Render : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
  static std::unique_ptr<OwnedDocument> open(const std::string& name) {
    auto d = open_document_file(corpus(name), std::nullopt);
    EXPECT_TRUE(d) << core_error_display(d.error());
    return std::move(*d);
  }
  static std::vector<int> cached(OwnedDocument& d) {
    std::vector<int> out;
    for (auto& c : d.page_cache) out.push_back(c.index);
    return out;
  }
};

TEST_F(Render, WidthTargetSizes) {
  auto doc = open("annot-line.pdf");  // 612 x 792
  testkit::TinyPage strip;
  strip.width = 1000;
  strip.height = 10;
  auto wide = open_document_bytes({testkit::tiny_pdf({strip}), "strip.pdf"});
  ASSERT_TRUE(wide);
  struct Case {
    OwnedDocument* doc;
    std::uint32_t width, w, h;
  } cases[] = {{doc.get(), 1224, 1224, 1584}, {doc.get(), 0, 1, 1}, {wide->get(), 20000, 16384, 164}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    auto b = render_page_bitmap(*c.doc, 0, WidthTarget{c.width});
    ASSERT_TRUE(b) << core_error_display(b.error());
    EXPECT_EQ(b->width, c.w);
    EXPECT_EQ(b->height, c.h);
    EXPECT_EQ(b->pixel_bytes(), std::size_t{c.w} * c.h * 4);
    std::uint32_t hw, hh;
    std::memcpy(&hw, b->bytes.data(), 4);
    std::memcpy(&hh, b->bytes.data() + 4, 4);
    EXPECT_EQ(hw, c.w);
    EXPECT_EQ(hh, c.h);
  }
}

TEST_F(Render, EveryPagePixelIsOpaque) {
  auto doc = open("text-latex-4pages.pdf");
  auto b = render_page_bitmap(*doc, 0, WidthTarget{300});
  ASSERT_TRUE(b);
  bool any_ink = false;
  for (std::size_t i = 0; i < b->pixel_bytes(); i += 4) {
    ASSERT_EQ(b->pixels()[i + 3], 255);
    any_ink |= b->pixels()[i] < 128;
  }
  EXPECT_TRUE(any_ink);
}

TEST_F(Render, TurnedPageIsDrawnTurned) {
  auto doc = open("rotate-20p-mixed.pdf");
  auto info_rot = [&](std::uint32_t i) {
    auto b = render_page_bitmap(*doc, i, WidthTarget{1000});
    EXPECT_TRUE(b);
    return std::pair{b->width, b->height};
  };
  // The file's pages are portrait; turned ones come out landscape.
  bool saw_landscape = false, saw_portrait = false;
  for (std::uint32_t i = 0; i < 20; ++i) {
    auto [w, h] = info_rot(i);
    saw_landscape |= w > h;
    saw_portrait |= h > w;
  }
  EXPECT_TRUE(saw_landscape);
  EXPECT_TRUE(saw_portrait);
}

TEST_F(Render, RegionClampsAndLeavesOutsideUnpainted) {
  auto doc = open("annot-line.pdf");
  auto b = render_page_bitmap(*doc, 0, RegionTarget{2000000, -10, 0, 0, 20});
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width, 1u);
  EXPECT_EQ(b->height, 20u);
  auto r = render_page_bitmap(*doc, 0, RegionTarget{612, -10, 0, 40, 10});
  ASSERT_TRUE(r);
  // The first ten columns lie left of the page: not painted white.
  EXPECT_NE(r->pixels()[0 * 4 + 3], 255);
  EXPECT_EQ(r->pixels()[20 * 4 + 3], 255);
}

TEST_F(Render, CacheKeepsFourMostRecent) {
  auto doc = open("rotate-20p-mixed.pdf");
  for (std::uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(render_page_bitmap(*doc, i, WidthTarget{50}));
  EXPECT_EQ(cached(*doc), (std::vector<int>{4, 3, 2, 1}));
  ASSERT_TRUE(render_page_bitmap(*doc, 2, WidthTarget{50}));
  EXPECT_EQ(cached(*doc), (std::vector<int>{2, 4, 3, 1}));
  auto bad = render_page_bitmap(*doc, 20, WidthTarget{50});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), CoreError::no_such_page(20, 20));
  EXPECT_EQ(cached(*doc), (std::vector<int>{2, 4, 3, 1}));
}

TEST_F(Render, OversizeTargetsAreRefusedNotAllocated) {
  // A page 1 pt wide and 14400 pt high: a 16384-px width would need a 236-million-row bitmap.
  testkit::TinyPage tall;
  tall.width = 3;
  tall.height = 14400;
  testkit::use_dev_pdfium();
  auto doc = open_document_bytes({testkit::tiny_pdf({tall}), "tall.pdf"});
  ASSERT_TRUE(doc);
  auto b = render_page_bitmap(**doc, 0, WidthTarget{16384});
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().kind, ErrorKind::Unsupported);
  EXPECT_EQ((*doc)->page_cache.size(), 1u);  // the page was obtained, so it is cached

  // What no screen or page road asks for is refused at once; a tall narrow bitmap within the pixel
  // bound (30 x 144000, 17 MB) is drawn.
  auto a4 = open("annot-line.pdf");
  struct Case {
    OwnedDocument* doc;
    RenderTarget target;
    bool drawn;
  } cases[] = {
      {doc->get(), WidthTarget{30}, true},
      {a4.get(), WidthTarget{4294967295u}, false},
      {a4.get(), RegionTarget{1000000, 0, 0, 16384, 16384}, false},
      {a4.get(), RegionTarget{8000, 0, 0, 8000, 8000}, true},
  };
  for (const auto& c : cases) {
    auto r = render_page_bitmap(*c.doc, 0, c.target);
    ASSERT_EQ(r.has_value(), c.drawn) << c.target.index();
    if (!c.drawn) {
      EXPECT_EQ(r.error().kind, ErrorKind::Unsupported);
    }
  }
  auto narrow = render_page_bitmap(**doc, 0, WidthTarget{30});
  ASSERT_TRUE(narrow);
  EXPECT_EQ(narrow->width, 30u);
  EXPECT_EQ(narrow->height, 144000u);
}

// A render into memory given back by an earlier one: the same bytes as a render into fresh memory, the
// part beyond the page in the outside colour and the page white under its ink, nothing left of the earlier
// pixels; the memory itself is the earlier render's.
TEST_F(Render, ReusedMemoryLeavesNothingOfTheEarlierRender) {
  auto scan = open("scan-huckfinn-page-pd.pdf");                   // dark ink all over
  auto text = open("text-latex-4pages.pdf");                       // mostly white
  const RegionTarget region{300, -40, -30, 200, 260, 0x00000000};  // the page's corner and beyond it
  const RenderTarget width = WidthTarget{240};
  for (const RenderTarget& target : {RenderTarget(region), width}) {
    SCOPED_TRACE(target.index());
    auto fresh = render_page_bitmap(*text, 1, target);
    ASSERT_TRUE(fresh);
    const std::string want = fresh->bytes;
    auto dark = render_page_bitmap(
        *scan, 0, std::holds_alternative<WidthTarget>(target) ? RenderTarget(WidthTarget{fresh->width}) : target);
    ASSERT_TRUE(dark);
    const char* memory = dark->bytes.data();
    render_buffers().give_back(std::move(dark->bytes));
    // The scan's page is narrower: its region render has the same size, its width render another height.
    auto again = render_page_bitmap(*text, 1, target);
    ASSERT_TRUE(again);
    if (std::holds_alternative<RegionTarget>(target)) {
      EXPECT_EQ(again->bytes.data(), memory);
    }
    EXPECT_TRUE(again->bytes == want);
    render_buffers().give_back(std::move(again->bytes));
  }
}

TEST(RenderBuffers, KeepsOneOfEachSizeWithinItsBounds) {
  RenderBuffers buffers;
  std::string a = buffers.take(1000), b = buffers.take(2000);
  const char* a_memory = a.data();
  buffers.give_back(std::move(a));
  buffers.give_back(std::move(b));
  std::string again = buffers.take(1000);
  EXPECT_EQ(again.data(), a_memory);
  EXPECT_EQ(again.size(), 1000u);
  // A smaller size takes a larger buffer only while it would not waste more than its own size.
  EXPECT_EQ(buffers.take(1500).size(), 1500u);
  EXPECT_EQ(buffers.kept_bytes(), 0u);
  for (int i = 1; i <= 6; ++i) buffers.give_back(std::string(static_cast<std::size_t>(i) * 100, 'x'));
  EXPECT_LE(buffers.kept_bytes(), 6u * 100 * kKeptRenderBuffers);
  EXPECT_LT(buffers.take(100).capacity(), 300u);                  // none of the kept ones wastes that much
  buffers.give_back(std::string(kMaxKeptRenderBuffer + 1, 'x'));  // too large to keep
  EXPECT_LT(buffers.kept_bytes(), kMaxKeptRenderBuffer);
}

TEST(RenderMath, SaturatingRound) {
  EXPECT_EQ(saturating_round(2.5f), 3);
  EXPECT_EQ(saturating_round(-2.5f), -3);
  EXPECT_EQ(saturating_round(NAN), 0);
  EXPECT_EQ(saturating_round(1e20f), INT32_MAX);
  EXPECT_EQ(saturating_round(-1e20f), INT32_MIN);
}

// Reads a binary PPM (P6) as written by pdftoppm.
bool read_ppm(const std::string& data, int& w, int& h, const unsigned char*& px) {
  int maxv = 0, consumed = 0;
  if (sscanf(data.c_str(), "P6 %d %d %d%n", &w, &h, &maxv, &consumed) != 3) return false;
  px = reinterpret_cast<const unsigned char*>(data.data()) + consumed + 1;
  return data.size() >= static_cast<std::size_t>(consumed + 1 + w * h * 3);
}

// Page 1 of a corpus file as pdftoppm draws its crop box at the given size, as PPM bytes.
std::string poppler_page_one(const char* name, std::uint32_t width, std::uint32_t height, const testkit::TempDir& dir) {
  testkit::run_tool("pdftoppm -cropbox -f 1 -l 1 -singlefile -scale-to-x " + std::to_string(width) + " -scale-to-y " +
                    std::to_string(height) + " " + testkit::quote(corpus(name)) + " " + testkit::quote(dir / "p"));
  return testkit::read_file(dir / "p.ppm");
}

TEST_F(Render, AgreesWithPdftoppm) {
  if (!testkit::tool_available("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  testkit::TempDir dir;
  for (const char* name : {"text-latex-4pages.pdf", "annot-square-highlight-popup.pdf", "boxes-crop-and-rotate-8p.pdf",
                           "scan-huckfinn-page-pd.pdf"}) {
    SCOPED_TRACE(name);
    auto doc = open(name);
    auto b = render_page_bitmap(*doc, 0, WidthTarget{400});
    ASSERT_TRUE(b);
    int w, h;
    const unsigned char* px;
    auto ppm = poppler_page_one(name, b->width, b->height, dir);
    ASSERT_TRUE(read_ppm(ppm, w, h, px));
    ASSERT_EQ(static_cast<std::uint32_t>(w), b->width);
    ASSERT_EQ(static_cast<std::uint32_t>(h), b->height);
    // Compare 4x4 block averages: the two renderers anti-alias edges differently.
    double total = 0;
    int blocks = 0;
    for (int by = 0; by + 4 <= h; by += 4) {
      for (int bx = 0; bx + 4 <= w; bx += 4) {
        for (int c = 0; c < 3; ++c) {
          int a = 0, e = 0;
          for (int y = by; y < by + 4; ++y)
            for (int x = bx; x < bx + 4; ++x) {
              a += px[(y * w + x) * 3 + c];
              e += b->pixels()[(y * w + x) * 4 + c];
            }
          total += std::abs(a - e) / 16.0;
        }
        ++blocks;
      }
    }
    double mean = total / (blocks * 3.0);
    EXPECT_LT(mean, 6.0) << "mean channel difference";
  }
}

// The Ink's /Rect lies elsewhere than its strokes (x 28-85): the stroke is drawn where poppler draws it.
TEST_F(Render, InkOutsideItsRectIsDrawnWherePopplerDrawsIt) {
  if (!testkit::tool_available("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  const char* name = "annot-ink-highlight-note.pdf";
  auto doc = open(name);
  auto b = render_page_bitmap(*doc, 0, WidthTarget{612});
  ASSERT_TRUE(b);
  testkit::TempDir dir;
  int w, h;
  const unsigned char* px;
  auto ppm = poppler_page_one(name, b->width, b->height, dir);
  ASSERT_TRUE(read_ppm(ppm, w, h, px));
  ASSERT_EQ(static_cast<std::uint32_t>(w), b->width);
  ASSERT_EQ(static_cast<std::uint32_t>(h), b->height);
  // The ink's diamond spans x 28-85, y 473-530 (page units, 1 pixel each here): count its dark pixels in both.
  auto dark = [&](auto at) {
    int n = 0;
    for (int y = h - 535; y < h - 468; ++y)
      for (int x = 23; x < 90; ++x) n += at(x, y) ? 1 : 0;
    return n;
  };
  int poppler = dark([&](int x, int y) {
    const unsigned char* p = px + (y * w + x) * 3;
    return p[0] + p[1] + p[2] < 600;
  });
  int ours = dark([&](int x, int y) {
    const unsigned char* p = b->pixels() + (y * w + x) * 4;
    return p[0] + p[1] + p[2] < 600;
  });
  ASSERT_GT(poppler, 50) << "poppler draws the stroke there";
  EXPECT_GT(ours, poppler / 2);
  EXPECT_LT(ours, poppler * 2);
}

// A note with its pop-up and a reply (answered in turn), beside a square of its own; page 200 x 100 pt.
std::string page_with_note_and_reply() {
  auto ap = [](const std::string& colour) {
    return testkit::pdf_stream(colour + " rg 0 0 20 20 re f", "/Type /XObject /Subtype /Form /BBox [0 0 20 20]");
  };
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] >>",
      "<< /Type /Annot /Subtype /Text /Rect [10 70 30 90] /F 4 /Popup 5 0 R /AP << /N 9 0 R >> /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Popup /Rect [40 10 190 60] /Open true /Parent 4 0 R /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Text /Rect [60 70 80 90] /IRT 4 0 R /AP << /N 10 0 R >> /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Text /Rect [110 70 130 90] /F 4 /IRT 6 0 R /AP << /N 11 0 R >> /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Square /Rect [160 70 180 90] /F 4 /AP << /N 12 0 R >> /P 3 0 R >>",
      ap("1 0 0"),
      ap("0 1 0"),
      ap("0 0 1"),
      ap("1 0 1"),
  });
}

// For each annotation's 20-pt square, left to right (one pixel a point): whether its middle is drawn.
std::vector<bool> squares_drawn(const RenderedBitmap& b) {
  std::vector<bool> out;
  for (int x : {20, 70, 120, 170}) {
    const unsigned char* p = b.pixels() + (20 * b.width + x) * 4;
    out.push_back(p[0] + p[1] + p[2] < 600);
  }
  return out;
}

// A comment the plan takes off is left out of the drawing with the replies to it and theirs, as the save
// removes them together; what else the page holds is drawn, and the next drawing without it shows it all.
TEST_F(Render, HiddenCommentsAreLeftOutWithTheirRepliesForThatDrawingOnly) {
  auto doc = open_document_bytes({page_with_note_and_reply(), "note.pdf"});
  ASSERT_TRUE(doc);
  struct Case {
    std::vector<std::uint32_t> hidden;
    std::vector<bool> drawn;  // the note, its reply, the reply's reply, the square
  } cases[] = {
      {{}, {true, true, true, true}},    {{0}, {false, false, false, true}},
      {{2}, {true, false, false, true}}, {{3}, {true, true, false, true}},
      {{4}, {true, true, true, false}},  {{1}, {true, true, true, true}},  // the pop-up alone: nothing of the page goes
      {{40}, {true, true, true, true}},  {{}, {true, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.hidden));
    for (const RenderTarget& target :
         {RenderTarget(WidthTarget{200}), RenderTarget(RegionTarget{200, 0, 0, 200, 100})}) {
      auto b = render_page_bitmap(**doc, 0, target, c.hidden);
      ASSERT_TRUE(b) << core_error_display(b.error());
      EXPECT_EQ(squares_drawn(*b), c.drawn);
    }
  }
}

}  // namespace
}  // namespace quorvan::core
