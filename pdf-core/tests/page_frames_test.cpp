// The frames read by kind of boxes and turn against PDFium's frame of every page loaded, and the numbers placed
// and the crop made on no page with those frames against the same made on each page loaded.

#include "pdf-core/editing/page_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "pdf-core/document/open.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/editing/crop_numbering.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

// The stream writes six significant digits, so two frames give the same text when they agree that
// far: 841.8898 is compared as 841.89. A failed check then shows both frames as numbers.
std::string text_of(const PageGeometry& g) {
  std::ostringstream out;
  out << g.origin_x << ' ' << g.origin_y << ' ' << g.width << ' ' << g.height << ' ' << g.rotation_deg;
  return out.str();
}

// Puts the page, the codes and the six matrix entries in one string, again to six significant
// digits, so a number that stands elsewhere or is turned otherwise shows up as a difference.
std::string text_of(const OverlayText& t) {
  std::ostringstream out;
  out << t.page << ' ' << t.codes << ' ' << t.matrix.a << ' ' << t.matrix.b << ' ' << t.matrix.c << ' ' << t.matrix.d
      << ' ' << t.matrix.e << ' ' << t.matrix.f;
  return out.str();
}

TEST(PageFrames, KindsOfBoxesGiveEveryPageThePdfiumFrame) {
  testkit::use_dev_pdfium();
  struct Case {
    const char* file;
    bool by_kind;  // the file's tree is read from its bytes
  } cases[] = {
      {"boxes-crop-and-rotate-8p.pdf", true},
      {"rotate-20p-mixed.pdf", true},
      {"arabic-rotated-4p.pdf", true},
      {"text-latex-4pages.pdf", true},
      {"bad-no-startxref-recoverable.pdf", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto doc = open_document_file(testkit::corpus(c.file), std::nullopt);
    ASSERT_TRUE(doc) << core_error_display(doc.error());
    const std::string file = testkit::read_file(testkit::corpus(c.file));
    pdf::PdfiumLock lock;
    const int n = (*doc)->document.page_count(lock);
    PageFrames frames;
    // Every page is asked for and no frame is known yet, so whatever the vector holds afterwards
    // was put there by this call.
    add_frames_by_kind((*doc)->document, file, std::vector<bool>(n, true), frames, lock);
    // An empty vector is the answer when the tree cannot be read from the bytes, as is expected of
    // the last file. The loop below then has nothing to go through.
    ASSERT_EQ(!frames.empty(), c.by_kind);
    for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
      SCOPED_TRACE(i);
      pdf::Page page = pdf::load_page_at((*doc)->document.get(), i, lock);
      ASSERT_TRUE(page);
      ASSERT_TRUE(frames[i]);
      EXPECT_EQ(text_of(*frames[i]), text_of(page_geometry(page.get(), lock)));
    }
  }
}

TEST(PageFrames, PagesLeftOutOrKnownKeepTheirFrames) {
  testkit::use_dev_pdfium();
  auto doc = open_document_file(testkit::corpus("rotate-20p-mixed.pdf"), std::nullopt);
  ASSERT_TRUE(doc) << core_error_display(doc.error());
  const std::string file = testkit::read_file(testkit::corpus("rotate-20p-mixed.pdf"));
  pdf::PdfiumLock lock;
  const int n = (*doc)->document.page_count(lock);
  PageFrames frames(n);
  // A frame known beforehand, with values of its own, so that a call that filled it again would
  // change the text compared below.
  frames[1] = PageGeometry{1, 2, 3, 4, 90};
  std::vector<bool> unchanged(n, true);
  // A false flag leaves page 2 out: its frame has to stay empty although the same bytes give one
  // for page 3.
  unchanged[2] = false;
  add_frames_by_kind((*doc)->document, file, unchanged, frames, lock);
  EXPECT_EQ(text_of(*frames[1]), "1 2 3 4 90");
  EXPECT_FALSE(frames[2]);
  // Page 3 is neither known nor left out. Without this check the two above would also pass on a
  // call that fills nothing.
  EXPECT_TRUE(frames[3]);
}

// Bytes that cannot be the file's (another length) give no frame.
TEST(PageFrames, OnlyTheFilesOwnBytesGiveFrames) {
  testkit::use_dev_pdfium();
  const auto path = testkit::corpus("rotate-20p-mixed.pdf");
  const std::string file = testkit::read_file(path);
  auto doc = open_document_file(path, std::nullopt);
  ASSERT_TRUE(doc) << core_error_display(doc.error());
  pdf::PdfiumLock lock;
  const int n = (*doc)->document.page_count(lock);
  // One byte short, then no bytes at all. The first is a view into the string read above, which
  // has to outlive the loop.
  for (std::string_view bytes : {std::string_view(file).substr(0, file.size() - 1), std::string_view()}) {
    SCOPED_TRACE(bytes.size());
    PageFrames frames;
    add_frames_by_kind((*doc)->document, bytes, std::vector<bool>(n, true), frames, lock);
    EXPECT_TRUE(frames.empty());
  }
}

TEST(PageFrames, NumbersOnNoPageStandWhereTheLoadedPagesPutThem) {
  testkit::use_dev_pdfium();
  for (const char* file : {"boxes-crop-and-rotate-8p.pdf", "rotate-20p-mixed.pdf"}) {
    for (NumberPlace place : {NumberPlace::TopLeft, NumberPlace::BottomCenter, NumberPlace::BottomRight}) {
      SCOPED_TRACE(file);
      SCOPED_TRACE(static_cast<int>(place));
      auto doc = open_document_file(testkit::corpus(file), std::nullopt);
      ASSERT_TRUE(doc) << core_error_display(doc.error());
      pdf::PdfiumLock lock;
      const auto n = static_cast<std::uint64_t>((*doc)->document.page_count(lock));
      Numbering numbering;
      numbering.format = "{n} / {всего}";
      numbering.place = place;
      numbering.start = 7;
      numbering.from = 0;
      numbering.to = n - 1;
      numbering.size_pt = 11;
      numbering.margin_pt = 18;
      PageOverlays loaded, pageless;
      // The run without frames gives the texts to match; the second run below differs from it just
      // in the frames passed in.
      ASSERT_TRUE(number_pages((*doc)->document, numbering, n, lock, &loaded));
      PageFrames frames;
      add_frames_by_kind((*doc)->document, testkit::read_file(testkit::corpus(file)), std::vector<bool>(n, true),
                         frames, lock);
      ASSERT_EQ(frames.size(), n);
      ASSERT_TRUE(number_pages((*doc)->document, numbering, n, lock, &pageless, &frames));
      // The counts must match first, since the loop takes its length from loaded and indexes
      // pageless with it.
      ASSERT_EQ(pageless.texts.size(), loaded.texts.size());
      for (std::size_t i = 0; i < loaded.texts.size(); ++i) {
        EXPECT_EQ(text_of(pageless.texts[i]), text_of(loaded.texts[i]));
      }
    }
  }
}

// A crop made from the frames known by kind sets the boxes PDFium's crop of each loaded page sets, and leaves the
// frames PDFium reads after it, on pages turned every way and boxed in each way the files have.
TEST(PageFrames, ACropFromKnownFramesIsPdfiumsCropOfEachPage) {
  testkit::use_dev_pdfium();
  // Uneven margins, so that an edge taking another edge's margin shows.
  const Crop crop{0.05f, 0.1f, 0.15f, 0.2f, false, 1, 100};
  // The two frames come by different float arithmetic, so the four lengths may differ by less than
  // 0.01 while the turn has to be equal.
  auto near = [](const PageGeometry& a, const PageGeometry& b) {
    return std::abs(a.origin_x - b.origin_x) < 0.01f && std::abs(a.origin_y - b.origin_y) < 0.01f &&
           std::abs(a.width - b.width) < 0.01f && std::abs(a.height - b.height) < 0.01f &&
           a.rotation_deg == b.rotation_deg;
  };
  for (const char* file : {"boxes-crop-and-rotate-8p.pdf", "rotate-20p-mixed.pdf", "arabic-rotated-4p.pdf"}) {
    SCOPED_TRACE(file);
    // The file is opened twice, because the crop of the first document changes its pages and the
    // second has to keep them as they were.
    auto loaded = open_document_file(testkit::corpus(file), std::nullopt);
    auto known = open_document_file(testkit::corpus(file), std::nullopt);
    ASSERT_TRUE(loaded && known);
    pdf::PdfiumLock lock;
    const auto n = static_cast<std::uint64_t>((*loaded)->document.page_count(lock));
    PageFrames by_pdfium, by_kind;
    ASSERT_TRUE(crop_pages((*loaded)->document, crop, n, lock, &by_pdfium));
    add_frames_by_kind((*known)->document, testkit::read_file(testkit::corpus(file)), std::vector<bool>(n, true),
                       by_kind, lock);
    ASSERT_EQ(by_kind.size(), n);
    // The crop writes the new frames over by_kind, so the old ones are kept for the checks of what
    // must not change.
    const PageFrames before = by_kind;
    PageOverlays overlays;
    // Given the overlays, the call records each crop there instead of setting it on the page. The
    // range 1 to 100 goes past the last page of the 20-page file, and that is accepted.
    ASSERT_TRUE(crop_pages((*known)->document, crop, n, lock, &by_kind, &overlays));
    // Page 0 lies outside the range.
    ASSERT_EQ(overlays.crops.size(), n - 1);
    for (const OverlayCrop& c : overlays.crops) {
      SCOPED_TRACE(c.page);
      pdf::Page page = pdf::load_page_at((*loaded)->document.get(), c.page, lock);
      ASSERT_TRUE(page);
      const auto box = visible_box(page.get(), lock);
      ASSERT_TRUE(box);
      EXPECT_NEAR(c.left, box->left, 0.01f);
      EXPECT_NEAR(c.bottom, box->bottom, 0.01f);
      EXPECT_NEAR(c.right, box->right, 0.01f);
      EXPECT_NEAR(c.top, box->top, 0.01f);
      ASSERT_TRUE(by_pdfium[c.page] && by_kind[c.page]);
      EXPECT_TRUE(near(*by_kind[c.page], *by_pdfium[c.page]))
          << text_of(*by_kind[c.page]) << " against " << text_of(*by_pdfium[c.page]);
      // The page itself is left for the save to crop.
      pdf::Page untouched = pdf::load_page_at((*known)->document.get(), c.page, lock);
      ASSERT_TRUE(untouched);
      EXPECT_TRUE(near(page_geometry(untouched.get(), lock), *before[c.page]));
    }
    // Nothing should have been worked out for this page, so its frame is compared as text and not
    // within the tolerance.
    EXPECT_EQ(text_of(*by_kind[0]), text_of(*before[0]));
  }
}

}  // namespace
}  // namespace quorvan::core
