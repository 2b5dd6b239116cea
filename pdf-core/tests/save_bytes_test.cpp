/*
 * Saves documents to a string in memory and checks the bytes, for an opened file, a newly created
 * document and no document at all. The suite selects its PDFium once, before the first test, and
 * each test passes the PdfiumLock it holds to the save.
 */
#include "pdf-core/document/open_layer.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/save/save_bytes.h"

#include <gtest/gtest.h>

#include "pdf-core/document/open.h"
#include "pdf-core/tests/edit_check.h"

namespace quorvan::core {
namespace {
using namespace edit_check;

class SaveBytes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
};

TEST_F(SaveBytes, OpenedDocumentSavesAsCompleteCopy) {
  testkit::TinyPage page;
  page.content = "BT /F1 24 Tf 72 700 Td (Saved) Tj ET";
  auto doc = open_bytes(testkit::tiny_pdf({page, page}));
  testkit::TempDir dir;
  pdf::PdfiumLock lock;
  auto bytes = save_to_bytes(doc->document, lock);
  ASSERT_TRUE(bytes) << core_error_display(bytes.error());
  ASSERT_GT(bytes->size(), 100u);
  EXPECT_EQ(bytes->compare(0, 5, "%PDF-"), 0);
  testkit::write_file(dir / "copy.pdf", *bytes);
  expect_qpdf_clean(dir / "copy.pdf");
  // The same page went in twice, so a copy that lost or merged a page would not give two texts.
  EXPECT_EQ(page_texts(dir / "copy.pdf"), (std::vector<std::string>{"Saved", "Saved"}));
  // A complete file, not an update appended to the source: one end-of-file marker.
  EXPECT_EQ(bytes->find("%%EOF"), bytes->rfind("%%EOF"));
}

TEST_F(SaveBytes, CreatedDocumentCarriesItsVersion) {
  pdf::PdfiumLock lock;
  auto doc = new_document(lock);
  ASSERT_TRUE(doc);
  auto bytes = save_to_bytes(*doc, lock);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->substr(0, 8), "%PDF-1.7");
  // A version given as a whole number, 14 for 1.4, replaces the 1.7 that the same document was
  // saved with above.
  auto older = save_to_bytes(doc->get(), 14, lock);
  ASSERT_TRUE(older);
  EXPECT_EQ(older->substr(0, 8), "%PDF-1.4");
}

TEST_F(SaveBytes, NoDocumentIsPdfiumError) {
  pdf::PdfiumLock lock;
  // A null document must come back as an error value, which the caller can test like other failed
  // saves.
  auto bytes = save_to_bytes(nullptr, std::nullopt, lock);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().kind, ErrorKind::Pdfium);
}

}  // namespace
}  // namespace quorvan::core
