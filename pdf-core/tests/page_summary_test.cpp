// The open's summary read from the page tree in the file's bytes against PDFium's reading of every page:
// the same sizes and turns, inherited boxes and odd /Rotate values included, and the pages PDFium would
// count otherwise read page by page.

#include <gtest/gtest.h>

#include "pdf-core/document/document_info.h"
#include "pdf-core/document/open.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/syntax/raw_page_boxes.h"
#include "pdf-core/syntax/raw_page_size.h"
#include "pdf-core/pdf/pdfium_api.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

// Each page as PDFium reads it loaded: its size as shown and its turn.
std::vector<PageInfo> pdfium_pages(OwnedDocument& doc) {
  pdf::PdfiumLock lock;
  std::vector<PageInfo> out;
  for (int i = 0; i < doc.document.page_count(lock); ++i) {
    pdf::FS_SIZEF size{};
    // The size by index comes already turned, as shown, but without the turn itself, which takes a
    // loaded page. Hence the two calls for each page.
    EXPECT_TRUE(pdf::api(lock).FPDF_GetPageSizeByIndexF(doc.document.get(), i, &size));
    pdf::Page page = pdf::load_page(doc.document.get(), i, lock);
    EXPECT_TRUE(page);
    // The failed check above does not stop the loop, so a page that did not load is given turn 0
    // here instead of being passed on as null.
    const std::uint16_t turn = page ? rotation_from_quarters(pdf::api(lock).FPDFPage_GetRotation(page.get())) : 0;
    out.push_back({static_cast<std::uint32_t>(i), std::max(size.width, 0.0f), std::max(size.height, 0.0f), turn});
  }
  return out;
}

// A failed ASSERT leaves this helper alone and the calling test goes on. The counts are compared
// before the loop, which indexes the summary's pages by the length of PDFium's list. No lock may
// be needed from the caller: pdfium_pages takes its own.
void expect_pdfium_pages(const Result<DocumentInfo>& info, OwnedDocument& doc) {
  ASSERT_TRUE(info) << core_error_display(info.error());
  const auto want = pdfium_pages(doc);
  ASSERT_EQ(info->page_count, want.size());
  ASSERT_EQ(info->pages.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(json::to_text(info->pages[i]), json::to_text(want[i]));
  }
}

void expect_same_pages(OwnedDocument& doc) { expect_pdfium_pages(document_info_of(doc), doc); }

TEST(PageSummary, CorpusFilesReadFromTheTreeAsPdfiumReadsEachPage) {
  testkit::use_dev_pdfium();
  struct Case {
    const char* file;
    bool from_tree;  // the raw reading takes the file's tree
  } cases[] = {
      {"boxes-crop-and-rotate-8p.pdf", true},
      {"rotate-20p-mixed.pdf", true},
      {"arabic-rotated-4p.pdf", true},
      {"cjk-ctex-manual-175p.pdf", true},
      {"large-r-refman-2415p.pdf", true},
      {"outline-page-labels-30p.pdf", true},
      {"text-latex-4pages.pdf", true},
      {"enc-aes256-user-view.pdf", false},
      {"bad-no-startxref-recoverable.pdf", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = testkit::read_file(testkit::corpus(c.file));
    // This asks the raw reader alone whether it takes the tree. Where it does not, the summary
    // checked below still has to match PDFium page for page.
    EXPECT_EQ(raw::page_boxes(bytes).has_value(), c.from_tree);
    const bool encrypted = std::string_view(c.file).starts_with("enc-");
    const auto password = encrypted ? std::optional<std::string>("view") : std::nullopt;
    auto doc = open_document_file(testkit::corpus(c.file), password);
    ASSERT_TRUE(doc) << core_error_display(doc.error());
    expect_same_pages(**doc);
    // The open that answers from the tree (PDFium loading the file afterwards) answers the same.
    auto opened = open_file_with_info(testkit::corpus(c.file), password);
    ASSERT_TRUE(opened) << core_error_display(opened.error());
    // The summary came with the open, but PDFium's own pages can be read for the comparison once
    // the load has ended well.
    ASSERT_TRUE(opened->document->load.wait());
    expect_pdfium_pages(opened->info, *opened->document);
  }
}

// A tree of two levels: boxes and turns set on the nodes, some pages with their own, odd and negative /Rotate
// values, a crop box reaching past the media box.
std::vector<std::string> inherited_tree(const std::string& page7_rotate) {
  // Entry i is object i + 1. The root's kids are 3, 6 and 4, so the pages in order are objects 5,
  // 7, 8, 6, 9, 10 and 11. Page 0 is object 5, with its crop box from node 3 and its media box
  // from the root; page 5 is object 10, with its media box from node 4. The last entry, object 12,
  // is a bare number for a /Rotate or a box to refer to.
  return {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 6 0 R 4 0 R] /Count 7 /MediaBox [0 0 612 792] /Rotate 90 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 7 0 R 8 0 R] /Count 3 /CropBox [10.5 20.25 500.7 700.3] "
      "/Rotate -90 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [9 0 R 10 0 R 11 0 R] /Count 3 /MediaBox [0 0 300.33 400.66] "
      "/Rotate -450 >>",
      "<< /Type /Page /Parent 3 0 R /Rotate 45 >>",
      "<< /Type /Page /Parent 2 0 R /Rotate 450 /MediaBox [0 0 595.276 841.89] >>",
      "<< /Type /Page /Parent 3 0 R >>",
      "<< /Type /Page /Parent 3 0 R /Rotate 135 /MediaBox [ 5 5 400.1 300.9 ] >>",
      "<< /Type /Page /Parent 4 0 R /Rotate 180 >>",
      "<< /Type /Page /Parent 4 0 R /CropBox [50 -50 1000.5 1000] /Rotate 0 >>",
      "<< /Type /Page /Parent 4 0 R /Rotate " + page7_rotate + " >>",
      "-3",
  };
}

TEST(PageSummary, InheritedBoxesAndOddTurnsAsPdfiumReadsThem) {
  testkit::use_dev_pdfium();
  // Whole numbers are taken from the tree whatever their sign or size. A reference or a number
  // with a decimal point makes the raw reader give up the whole tree, not just the one page.
  struct Case {
    std::string rotate;  // the last page's /Rotate
    bool from_tree;
  } cases[] = {{"-1", true}, {"270", true}, {"-990", true}, {"12 0 R", false}, {"90.0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotate);
    const std::string pdf = testkit::pdf_of_objects(inherited_tree(c.rotate));
    auto boxes = raw::page_boxes(pdf);
    ASSERT_EQ(boxes.has_value(), c.from_tree);
    if (boxes) {
      ASSERT_EQ(boxes->size(), 7u);
      EXPECT_EQ((*boxes)[0].crop, "[10.5 20.25 500.7 700.3]");
      EXPECT_EQ((*boxes)[0].media, "[0 0 612 792]");
      EXPECT_EQ((*boxes)[4].rotate, 180);
      EXPECT_EQ((*boxes)[5].media, "[0 0 300.33 400.66]");
    }
    auto doc = open_document_bytes({pdf, "tree.pdf"});
    ASSERT_TRUE(doc) << core_error_display(doc.error());
    expect_same_pages(**doc);
    // Holds the path of the file, which is written again for each case so that both opens from
    // disk see the same bytes as the open from memory.
    const std::string dir = testing::TempDir() + "/page-summary.pdf";
    testkit::write_file(dir, pdf);
    auto file = open_document_file(dir, std::nullopt);
    ASSERT_TRUE(file);
    expect_same_pages(**file);
    auto opened = open_file_with_info(dir, std::nullopt);
    ASSERT_TRUE(opened) << core_error_display(opened.error());
    ASSERT_TRUE(opened->document->load.wait());
    expect_pdfium_pages(opened->info, *opened->document);
  }
}

TEST(PageSummary, TreesReadOtherwiseByPdfiumGoPageByPage) {
  testkit::use_dev_pdfium();
  struct Case {
    const char* what;
    int object;  // 0-based index into the objects
    std::string from, to;
    bool read = true;  // PDFium finds every page it counts
  } cases[] = {
      {"a count that is not the pages below", 1, "/Count 7", "/Count 6"},
      {"a parent that is not the node above", 4, "/Parent 3 0 R", "/Parent 4 0 R"},
      {"a node without its parent", 2, "/Parent 2 0 R ", ""},
      // PDFium takes it for a node without pages and misses the seventh page it counts.
      {"a page with kids", 6, "<< /Type /Page", "<< /Type /Page /Kids []", false},
      {"a box written twice", 8, "/Rotate 180", "/MediaBox [0 0 10 10] /Rotate 180 /MediaBox [0 0 20 20]"},
      {"an escaped key", 8, "/Rotate 180", "/Rot#61te 180"},
      {"a box that is a reference", 6, ">>", "/CropBox 12 0 R >>"},
      {"a null box", 6, ">>", "/MediaBox null >>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The last page gets a plain whole turn, so a refusal below comes from the one replacement and
    // not from that page.
    auto objects = inherited_tree("90");
    auto& text = objects[static_cast<std::size_t>(c.object)];
    const auto at = text.find(c.from);
    // A case whose text is no longer in the tree stops here; it would otherwise test nothing, as
    // there would be no place to replace.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    const std::string pdf = testkit::pdf_of_objects(objects);
    EXPECT_FALSE(raw::page_boxes(pdf));
    auto doc = open_document_bytes({pdf, "tree.pdf"});
    ASSERT_TRUE(doc) << core_error_display(doc.error());
    if (c.read) {
      expect_same_pages(**doc);
    } else {
      // PDFium cannot load a page it counts, so the summary has to fail as a whole and not come
      // back with the pages that were found.
      EXPECT_FALSE(document_info_of(**doc));
    }
  }
}

// Pages of every box below, each under each turn, in one flat tree; the boxes as written.
struct BoxCase {
  // As written in the file; an empty string means that the key is left out of the page.
  std::string media, crop;
  bool worked_out;  // page_size_of answers for it
};

std::vector<BoxCase> box_cases() {
  // Sizes are worked out for a missing box, spare spaces, swapped corners, signs and a point with
  // no digit on one side. No answer is expected for an exponent, a name, three or five numbers, a
  // zero side, or a crop box that lies wholly outside the media box.
  std::vector<BoxCase> out = {
      {"", "", true},
      {"[0 0 612 792]", "", true},
      {"[ 0 0 595.276 841.89 ]", "", true},
      {"[595.2756 841.8898 0 0]", "", true},
      {"[-10.5 -20.25 +300 .5e1]", "", false},
      {"[-.5 -20.25 +300 400.]", "", true},
      {"[0 0 612 792]", "[10.125 20.3 500.77 700.01]", true},
      {"[0 0 612 792]", "[-50 -50 1000.5 1000]", true},
      {"[0 0 612 792]", "[700 800 900 1000]", false},
      {"[0 0 612]", "", false},
      {"[0 0 612 792 5]", "", false},
      {"[0 0 0 792]", "", false},
      {"[0 0 612 /A]", "", false},
      {"[0 0 1e3 792]", "", false},
      {"[0 0 14400.0001 0.0001]", "", true},
  };
  // Decimals of every length up to seven digits, where a reading of its own might round otherwise.
  std::uint32_t seed = 12345;
  for (int i = 0; i < 120; ++i) {
    // A fixed seed and unsigned arithmetic that wraps give the same boxes on every run, so a
    // failure can be repeated.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    const int places = i % 7;
    std::string v[4];
    for (auto& x : v) {
      std::string digits = std::to_string(next() % 100000000u).substr(0, 7);
      // Sets the point so that the given number of digits follows it: 1234567 with 3 places
      // becomes 1234.567, and with 0 places it stays whole.
      x = places ? digits.insert(std::max<std::size_t>(1, digits.size() - static_cast<std::size_t>(places)), ".")
                 : digits;
    }
    out.push_back({"[0 0 " + v[0] + " " + v[1] + "]", i % 3 ? "" : "[0.001 0.002 " + v[2] + " " + v[3] + "]", true});
  }
  return out;
}

TEST(PageSummary, SizesWorkedOutFromTheBoxesAsPdfiumGivesThem) {
  testkit::use_dev_pdfium();
  const auto cases = box_cases();
  const std::int32_t turns[] = {0, 90, 180, 270, -90, 45};
  // The second object is the page tree's root. It stays empty until the kids and their count are
  // known, but holds its place so that the pages are numbered from 3.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  std::vector<raw::PageBoxes> boxes;
  for (const auto& c : cases) {
    for (std::int32_t turn : turns) {
      std::string page = "<< /Type /Page /Parent 2 0 R /Rotate " + std::to_string(turn);
      if (!c.media.empty()) page += " /MediaBox " + c.media;
      if (!c.crop.empty()) page += " /CropBox " + c.crop;
      objects.push_back(page + " >>");
      // Taken after the push, the length of the list is the number of the object just added.
      kids += std::to_string(objects.size()) + " 0 R ";
      boxes.push_back({c.media, c.crop, turn});
    }
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(boxes.size()) + " >>";
  const std::string pdf = testkit::pdf_of_objects(objects);
  // The raw reader has to give back the boxes letter for letter, malformed ones included, and the
  // turn as written, such as -90 or 45. Judging a box is left to page_size_of.
  ASSERT_EQ(raw::page_boxes(pdf), boxes);
  auto doc = open_document_bytes({pdf, "boxes.pdf"});
  ASSERT_TRUE(doc) << core_error_display(doc.error());
  pdf::PdfiumLock lock;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // Each box fills six pages in a row, one for each turn: page 13 has the third box, index 2,
    // turned by 90.
    const BoxCase& c = cases[i / std::size(turns)];
    SCOPED_TRACE(c.media + " " + c.crop + " /Rotate " + std::to_string(boxes[i].rotate));
    const auto size = raw::page_size_of(boxes[i]);
    ASSERT_EQ(size.has_value(), c.worked_out);
    if (!size) continue;
    pdf::FS_SIZEF want{};
    ASSERT_TRUE(pdf::api(lock).FPDF_GetPageSizeByIndexF((*doc)->document.get(), static_cast<int>(i), &want));
    // The sizes must be equal to the last bit, with no tolerance, since either reading may stand
    // for the other.
    EXPECT_EQ(size->width_pt, want.width);
    EXPECT_EQ(size->height_pt, want.height);
  }
}

// The division by 90 drops the rest toward zero and the result is then brought into 0 to 3. So
// -179 gives -1 and thus 3, where rounding down would give -2 and thus 2; -450 gives -5, which is
// also 3.
TEST(PageSummary, QuartersOfRotateDropTheRestTowardZero) {
  struct Case {
    std::int32_t rotate;
    int quarters;
  } cases[] = {{0, 0}, {89, 0}, {90, 1}, {-1, 0}, {-90, 3}, {-179, 3}, {-180, 2}, {450, 1}, {-450, 3}, {720, 0}};
  for (const auto& c : cases) EXPECT_EQ(raw::quarters_of_rotate(c.rotate), c.quarters) << c.rotate;
}

}  // namespace
}  // namespace quorvan::core
