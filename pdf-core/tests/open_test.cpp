/*
 * Checks opening PDFs from a path, from bytes and through the open that also returns page info,
 * using corpus files and small inputs made on the spot. A manifest row supplies the file name, the
 * password and the expected page counts; the opened document is turned into a DocumentInfo, which
 * is compared with the manifest, with pdfinfo or qpdf, or with PDFium's own loaded document. The
 * tests share the development PDFium set up once by the fixture. Where a load may still be
 * running, its wait must succeed before the document's pages are counted.
 */
#include "pdf-core/document/open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "pdf-core/document/document_info.h"
#include "pdf-core/document/open_layer.h"
#include "pdf-core/document/owned_document.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {
namespace fs = std::filesystem;
using testkit::corpus;

// One row of the corpus manifest.
struct ManifestRow {
  std::string file;
  std::string password;  // "user=view; owner=master", "" or "user=(empty); ..."
  // Three results joined by slashes, one per independent tool, with "fail" where that tool gave no
  // count.
  std::string pages;     // "4/4/4", "fail/fail/fail", "1/fail/1"
};

// Takes columns 0, 7 and 8 of the tab-separated lines and drops lines with fewer than 13 fields.
// An unreadable manifest gives an empty list rather than an error, so a caller that loops over the
// rows has to check their number itself.
std::vector<ManifestRow> manifest() {
  std::ifstream in(testkit::fixtures_dir() / "corpus" / "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // header
  std::vector<ManifestRow> rows;
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    if (cols.size() < 13) continue;
    rows.push_back({cols[0], cols[7], cols[8]});
  }
  return rows;
}

// Cuts out the text between "user=" and the next semicolon, or the end of the field. For
// "user=view; owner=master" the start is 0 and the semicolon is at 9, so 9 - 0 - 5 = 4 characters
// give "view". A field without "user=" and one saying "(empty)" both give nullopt, meaning the
// file is opened with no password.
std::optional<std::string> user_password(const std::string& field) {
  auto at = field.find("user=");
  if (at == std::string::npos) return std::nullopt;
  auto end = field.find(';', at);
  std::string v = field.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
  if (v == "(empty)") return std::nullopt;
  return v;
}

// Sizes and rotations of every page against pdfinfo (which reports the unturned size).
void expect_pages_match_pdfinfo(const fs::path& path, const std::optional<std::string>& pw, const DocumentInfo& info) {
  // A machine without pdfinfo loses just this comparison; the caller's other checks still count.
  if (!testkit::tool_available("pdfinfo")) return;
  std::string cmd = "pdfinfo -f 1 -l " + std::to_string(info.page_count) + " ";
  if (pw) cmd += "-upw " + *pw + " ";
  auto r = testkit::run_tool(cmd + testkit::quote(path) + " 2>/dev/null");
  std::stringstream ss(r.out);
  std::string line;
  while (std::getline(ss, line)) {
    unsigned page = 0;
    float w = 0, h = 0;
    int rot = 0;
    // A space in the sscanf format matches a run of spaces, so pdfinfo's column padding does not
    // matter. The page bounds guard the index into info.pages.
    if (sscanf(line.c_str(), "Page %u size: %f x %f", &page, &w, &h) == 3 && page >= 1 && page <= info.page_count) {
      const auto& p = info.pages[page - 1];
      // width_pt and height_pt describe the page as turned, so a quarter turn swaps them: a 612 x
      // 792 page rotated by 90 has width_pt 792, and its height_pt is what must equal pdfinfo's
      // 612.
      bool turned = p.rotation_deg == 90 || p.rotation_deg == 270;
      EXPECT_NEAR(turned ? p.height_pt : p.width_pt, w, 0.01) << "page " << page;
      EXPECT_NEAR(turned ? p.width_pt : p.height_pt, h, 0.01) << "page " << page;
    } else if (sscanf(line.c_str(), "Page %u rot: %d", &page, &rot) == 2 && page >= 1 && page <= info.page_count) {
      // Brings the angle into 0..359, since % keeps the sign in C++: -90 becomes -90 + 360 = 270,
      // and 450 becomes 90.
      EXPECT_EQ(info.pages[page - 1].rotation_deg, ((rot % 360) + 360) % 360) << "page " << page;
    }
  }
}

class OpenCorpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
};

TEST_F(OpenCorpus, EveryFileOpensOrFailsAsTheManifestSays) {
  auto rows = manifest();
  // Without this floor a missing or cut-off manifest would leave the loop with nothing to check
  // and the test would pass.
  ASSERT_GE(rows.size(), 40u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    auto path = corpus(row.file);
    auto pw = user_password(row.password);
    // For a file with a user password, both a missing and a wrong one must give PasswordRequired,
    // before the right one is tried.
    if (pw) {
      auto none = open_document_file(path, std::nullopt);
      ASSERT_FALSE(none);
      EXPECT_EQ(none.error().kind, ErrorKind::PasswordRequired);
      auto wrong = open_document_file(path, std::string("wrong"));
      ASSERT_FALSE(wrong);
      EXPECT_EQ(wrong.error().kind, ErrorKind::PasswordRequired);
    }
    auto doc = open_document_file(path, pw);
    // Matches when the first two tools failed. A row such as "1/fail/1" does not match, so that
    // file must open.
    bool all_fail = row.pages.starts_with("fail/fail");
    if (all_fail) {
      // Broken beyond the other tools: a clear Malformed, or a document PDFium recovered.
      if (!doc) {
        EXPECT_EQ(doc.error().kind, ErrorKind::Malformed) << core_error_display(doc.error());
      }
      continue;
    }
    ASSERT_TRUE(doc) << core_error_display(doc.error());
    auto info = document_info_of(**doc);
    ASSERT_TRUE(info) << core_error_display(info.error());
    EXPECT_EQ(info->label, row.file);
    EXPECT_EQ(info->byte_len, fs::file_size(path));
    if (pw) {
      EXPECT_EQ((*doc)->password, pw);
    }

    // Page counts where the independent tools agree.
    auto first = row.pages.substr(0, row.pages.find('/'));
    // True when all three results are the same: "4/4/4" is compared with 4, while "1/fail/1"
    // differs from "1/1/1" and leaves the count unchecked.
    if (row.pages == first + "/" + first + "/" + first) {
      EXPECT_EQ(info->page_count, std::stoul(first));
    }
    // Above 40 pages the page-by-page comparison is left out, and with no pages there is nothing
    // to compare.
    if (info->page_count > 0 && info->page_count <= 40) expect_pages_match_pdfinfo(path, pw, *info);
  }
}

TEST_F(OpenCorpus, PageCountsAgreeWithQpdf) {
  if (!testkit::tool_available("qpdf")) GTEST_SKIP() << "qpdf missing";
  for (const char* name :
       {"text-latex-4pages.pdf", "rotate-20p-mixed.pdf", "outline-page-labels-30p.pdf", "cjk-ctex-manual-175p.pdf"}) {
    SCOPED_TRACE(name);
    auto r = testkit::run_tool("qpdf --show-npages " + testkit::quote(corpus(name)));
    auto doc = open_document_file(corpus(name), std::nullopt);
    ASSERT_TRUE(doc);
    auto info = document_info_of(**doc);
    ASSERT_TRUE(info);
    // qpdf's answer ends with a newline, so the text before it is compared.
    EXPECT_EQ(std::to_string(info->page_count), r.out.substr(0, r.out.find('\n')));
  }
}

// The five signature bytes must lie wholly within the first 1024: after 1019 spaces they end at
// byte 1024 and pass, after 1020 they end at 1025 and are refused. Empty input has its own
// message, which must be the same from the check, the file open and the bytes open.
TEST_F(OpenCorpus, SignatureAndEmptyChecks) {
  struct Case {
    std::string bytes;
    std::optional<std::string> error;  // Malformed text, or none when the signature passes
  } cases[] = {
      {"", "файл пустой"},
      {"%PDF", "не найдена сигнатура %PDF- в начале файла"},
      {std::string(1019, ' ') + "%PDF-1.4", std::nullopt},
      {std::string(1020, ' ') + "%PDF-1.4", "не найдена сигнатура %PDF- в начале файла"},
      {"hello world, not a pdf", "не найдена сигнатура %PDF- в начале файла"},
  };
  for (const auto& c : cases) {
    // The size identifies the case, as the five lengths differ and two of the inputs are mostly
    // spaces.
    SCOPED_TRACE(c.bytes.size());
    auto st = check_pdf_signature(c.bytes);
    if (c.error) {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error(), CoreError::malformed(*c.error));
    } else {
      EXPECT_TRUE(st);
    }
  }
  testkit::TempDir dir;
  testkit::write_file(dir / "empty.pdf", "");
  auto empty = open_document_file(dir / "empty.pdf", std::nullopt);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), CoreError::malformed("файл пустой"));
  auto bytes = open_document_bytes({"", "Новый.pdf"});
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), CoreError::malformed("файл пустой"));
}

TEST_F(OpenCorpus, PathsThatAreNotRegularFilesAreRefusedBeforeReading) {
  testkit::TempDir dir;
  auto fifo = dir / "pipe.pdf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto r = open_document_file(fifo, std::nullopt);  // would block forever if read
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  auto d = open_document_file(dir.path(), std::nullopt);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().kind, ErrorKind::Io);
  auto missing = open_document_file(dir / "missing.pdf", std::nullopt);
  ASSERT_FALSE(missing);
  // The tail is the system's own text and number for ENOENT.
  EXPECT_EQ(core_error_display(missing.error()), "не удалось открыть файл: No such file or directory (os error 2)");
}

TEST_F(OpenCorpus, BytesRoadAndFormEnvironment) {
  auto bytes = testkit::read_file(corpus("form-pdfium-multiple-types.pdf"));
  auto doc = open_document_bytes({bytes, "формы.pdf"});
  ASSERT_TRUE(doc) << core_error_display(doc.error());
  EXPECT_EQ((*doc)->label, "формы.pdf");
  EXPECT_EQ((*doc)->byte_len, bytes.size());
  // A document opened from bytes has no path; its label is the name passed in.
  EXPECT_FALSE((*doc)->path);
  EXPECT_NE((*doc)->document.form(), nullptr);
  auto plain = open_document_file(corpus("text-latex-4pages.pdf"), std::nullopt);
  ASSERT_TRUE(plain);
  EXPECT_EQ((*plain)->document.form(), nullptr);
}

TEST_F(OpenCorpus, LeadingBytesBeforeTheHeaderAreAccepted) {
  auto bytes = testkit::read_file(corpus("text-pdf20-incremental-save.pdf"));
  // The prefix moves the whole file by 100 bytes, so offsets stored inside it no longer match
  // positions in the buffer, yet the page must still be found.
  auto doc = open_document_bytes({std::string(100, '\n') + bytes, "x.pdf"});
  ASSERT_TRUE(doc) << core_error_display(doc.error());
  auto info = document_info_of(**doc);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->page_count, 1u);
}

TEST_F(OpenCorpus, TheOpenAnswersAsPdfiumsLoadWouldEvenBeforeTheLoad) {
  // Whether it answers from the file's page tree (PDFium loading the file afterwards) or after PDFium's load,
  // the open's answer is the one PDFium's loaded document gives, and the document is loaded when reached.
  for (const auto& row : manifest()) {
    SCOPED_TRACE(row.file);
    const auto path = corpus(row.file);
    const auto pw = user_password(row.password);
    auto loaded = open_document_file(path, pw);
    auto opened = open_file_with_info(path, pw);
    ASSERT_EQ(opened.has_value(), loaded.has_value());
    if (!loaded) {
      EXPECT_EQ(opened.error(), loaded.error());
      continue;
    }
    auto want = document_info_of(**loaded);
    ASSERT_EQ(want.has_value(), opened.has_value()) << row.file;
    ASSERT_TRUE(want) << core_error_display(want.error());
    // Comparing the JSON text covers all the serialized fields at once.
    EXPECT_EQ(json::to_text(opened->info), json::to_text(*want));
    ASSERT_TRUE(opened->document->load.wait());
    // Taken after the wait, so a load that needs PDFium is not held up by this thread. Being
    // declared last, the lock is released before the two documents are destroyed.
    pdf::PdfiumLock lock;
    EXPECT_EQ(opened->document->document.page_count(lock), (*loaded)->document.page_count(lock));
  }
}

TEST_F(OpenCorpus, ADocumentDroppedRightAfterItsOpenEndsWithItsLoad) {
  // Dropped at once, while PDFium may still be reading the file: the load ends whole, nothing is left running,
  // and the file opens again as before.
  for (int i = 0; i < 20; ++i) {
    auto opened = open_file_with_info(corpus("large-r-refman-2415p.pdf"), std::nullopt);
    ASSERT_TRUE(opened) << core_error_display(opened.error());
    // Read without waiting for the load; the document is then destroyed at the end of the
    // iteration.
    EXPECT_EQ(opened->info.page_count, 2415u);
  }
  auto again = open_file_with_info(corpus("large-r-refman-2415p.pdf"), std::nullopt);
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->document->load.wait());
  pdf::PdfiumLock lock;
  EXPECT_EQ(again->document->document.page_count(lock), 2415);
}

TEST_F(OpenCorpus, NewDocumentsSaveAsPdf17) {
  // Declared before the document, so the lock is still held when the document is destroyed.
  pdf::PdfiumLock lock;
  auto doc = new_document(lock);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->output_version(), 17);
  EXPECT_EQ(doc->page_count(lock), 0);
  EXPECT_EQ(doc->form(), nullptr);
}

}  // namespace
}  // namespace quorvan::core
