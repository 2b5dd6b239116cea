#include "pdf-core/document/open_layer.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/editing/page_import.h"

#include <gtest/gtest.h>

#include "pdf-core/document/open.h"
#include "pdf-core/document/page_index.h"
#include "pdf-core/tests/edit_check.h"

namespace quorvan::core {
namespace {
using namespace edit_check;

// A document whose page i shows the text "<prefix><i>".
std::string labelled_pdf(const std::string& prefix, int pages) {
  std::vector<testkit::TinyPage> out;
  for (int i = 0; i < pages; ++i) {
    testkit::TinyPage p;
    p.content = "BT /F1 24 Tf 72 700 Td (" + prefix + std::to_string(i) + ") Tj ET";
    out.push_back(p);
  }
  return testkit::tiny_pdf(out);
}

class PageImport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
  testkit::TempDir dir;

  // Saves, checks the file with qpdf and answers each page's text as pdftotext reads it.
  std::vector<std::string> saved_texts(const pdf::PdfDocument& doc, const pdf::PdfiumLock& lock,
                                       const std::string& name) {
    const auto path = dir / name;
    save_to(doc, path, lock);
    expect_qpdf_clean(path);
    return page_texts(path);
  }
};

TEST_F(PageImport, RunsLandInPlanOrder) {
  auto a = open_bytes(labelled_pdf("A", 5));
  auto b = open_bytes(labelled_pdf("B", 6));
  pdf::PdfiumLock lock;
  auto out = new_document(lock);
  ASSERT_TRUE(out);
  ASSERT_TRUE(import_pages(*out, *a, 0, 2, 0, lock));
  ASSERT_TRUE(import_pages(*out, *b, 4, 1, 2, lock));
  ASSERT_TRUE(import_pages(*out, *a, 3, 1, 3, lock));
  ASSERT_TRUE(import_pages(*out, *a, 0, 0, 4, lock));  // an empty run changes nothing
  EXPECT_EQ(saved_texts(*out, lock, "runs.pdf"), (std::vector<std::string>{"A0", "A1", "B4", "A3"}));
  // The sources are untouched.
  EXPECT_EQ(a->document.page_count(lock), 5);
  EXPECT_EQ(b->document.page_count(lock), 6);
}

TEST_F(PageImport, RefusedRunsAreNotImported) {
  auto a = open_bytes(labelled_pdf("A", 3));
  pdf::PdfiumLock lock;
  struct Case {
    std::int32_t first, count, at;
  } cases[] = {
      {2, 2, 0},          // past the source's last page
      {0, -1, 0},         // a negative count: PDFium would take an empty list as "every page"
      {-1, 1, 0},         // a negative first page
      {INT32_MAX, 2, 0},  // first + count does not fit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "," << c.count);
    auto out = new_document(lock);
    ASSERT_TRUE(out);
    auto st = import_pages(*out, *a, c.first, c.count, c.at, lock);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().kind, ErrorKind::Pdfium);
    if (c.count < 0 || c.first < 0) {
      EXPECT_EQ(out->page_count(lock), 0);
    }
  }
}

TEST_F(PageImport, DeleteKeepsListedPagesInStoredOrder) {
  struct Case {
    int pages;
    std::vector<std::int32_t> keep;
    std::vector<std::string> left;
  } cases[] = {
      {5, {3, 0}, {"A0", "A3"}},
      {5, {0, 0, 4, -2, 99}, {"A0", "A4"}},
      {5, {7}, {}},
      {3, {0, 1, 2}, {"A0", "A1", "A2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keep.size());
    auto copy = open_bytes(labelled_pdf("A", c.pages));
    pdf::PdfiumLock lock;
    ASSERT_TRUE(delete_pages(copy->document, c.keep, lock));
    EXPECT_EQ(copy->document.page_count(lock), static_cast<int>(c.left.size()));
    const auto path = dir / "kept.pdf";
    save_to(copy->document, path, lock);
    expect_qpdf_clean(path);
    EXPECT_EQ(tool_page_count(path), static_cast<int>(c.left.size()));
    if (!c.left.empty()) {
      EXPECT_EQ(page_texts(path), c.left);
    }
  }
}

// Real files: pages keep their text and their rotation, whichever road composes them.
TEST_F(PageImport, RealFilesKeepTextAndRotation) {
  auto turned = open_document_file(testkit::corpus("rotate-20p-mixed.pdf"), std::nullopt);
  auto latex = open_document_file(testkit::corpus("text-latex-4pages.pdf"), std::nullopt);
  auto copy = open_document_file(testkit::corpus("rotate-20p-mixed.pdf"), std::nullopt);
  ASSERT_TRUE(turned && latex && copy);
  const auto latex_texts = page_texts(testkit::corpus("text-latex-4pages.pdf"));
  ASSERT_EQ(latex_texts.size(), 4u);
  pdf::PdfiumLock lock;

  // Import: pages 2..4 of the turned file (rotations 270, 90, 180), then page 1 of the LaTeX file between
  // them and the turned file's last page.
  auto out = new_document(lock);
  ASSERT_TRUE(out);
  ASSERT_TRUE(import_pages(*out, **turned, 2, 3, 0, lock));
  ASSERT_TRUE(import_pages(*out, **latex, 1, 1, 3, lock));
  ASSERT_TRUE(import_pages(*out, **turned, 19, 1, 4, lock));
  const auto composed = dir / "composed.pdf";
  save_to(*out, composed, lock);
  expect_qpdf_clean(composed);
  EXPECT_EQ(page_texts(composed), (std::vector<std::string>{"Original page 3", "Original page 4", "Original page 5",
                                                            latex_texts[1], "Original page 20"}));
  std::vector<int> rotations;
  for (const auto& page : qpdf_page_dicts(composed)) rotations.push_back(page.value("/Rotate", 0));
  EXPECT_EQ(rotations, (std::vector<int>{270, 90, 180, 0, 0}));

  // Deletion from a fresh copy: pages 1, 8 and 20 stay, in their stored order.
  const std::int32_t keep[] = {19, 0, 7, 7};
  ASSERT_TRUE(delete_pages((*copy)->document, keep, lock));
  const auto reduced = dir / "reduced.pdf";
  save_to((*copy)->document, reduced, lock);
  expect_qpdf_clean(reduced);
  EXPECT_EQ(page_texts(reduced), (std::vector<std::string>{"Original page 1", "Original page 8", "Original page 20"}));
  EXPECT_EQ((*turned)->document.page_count(lock), 20);  // the sources are untouched
}

TEST_F(PageImport, DeleteOnEmptyDocumentLoadsNothing) {
  pdf::PdfiumLock lock;
  auto empty = new_document(lock);
  ASSERT_TRUE(empty);
  std::int32_t keep[] = {0};
  EXPECT_TRUE(delete_pages(*empty, keep, lock));
  EXPECT_EQ(recorded_page_count(empty->get()), 0u);
}

TEST_F(PageImport, RecordFollowsImportsAndDeletions) {
  auto src = open_bytes(labelled_pdf("S", 2));
  auto dst = open_bytes(labelled_pdf("D", 5));
  pdf::PdfiumLock lock;
  pdf::FPDF_DOCUMENT doc = dst->document.get();
  IndexedPage first = load_indexed_page(doc, 0, lock);
  IndexedPage third = load_indexed_page(doc, 2, lock);
  IndexedPage last = load_indexed_page(doc, 4, lock);
  ASSERT_TRUE(first && third && last);
  EXPECT_FALSE(load_indexed_page(doc, 5, lock));

  // Two pages in at index 1: pages at or after it move on by two.
  ASSERT_TRUE(import_pages(dst->document, *src, 0, 2, 1, lock));
  EXPECT_EQ(recorded_page_index(first), 0);
  EXPECT_EQ(recorded_page_index(third), 4);
  EXPECT_EQ(recorded_page_index(last), 6);

  // The loaded page "D2" is deleted by the index it has now; later pages move back by one.
  pdf::api(lock).FPDFPage_Delete(doc, *recorded_page_index(third));
  record_page_deleted(third);
  EXPECT_EQ(recorded_page_index(third), std::nullopt);
  EXPECT_EQ(recorded_page_index(last), 5);
  EXPECT_EQ(recorded_page_count(doc), 2u);
  third.reset();
  first.reset();
  last.reset();
  EXPECT_EQ(recorded_page_count(doc), 0u);
  EXPECT_EQ(saved_texts(dst->document, lock, "record.pdf"),
            (std::vector<std::string>{"D0", "S0", "S1", "D1", "D3", "D4"}));
}

}  // namespace
}  // namespace quorvan::core
