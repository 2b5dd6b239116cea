// The kept-pages copy made while PDFium still loads the source is the copy the save would make after the load,
// and the save takes it only then: not from another reading of the file (one changed on disk since the open),
// another page count or another document, and none is made for a plan the kept-pages road does not write. The
// same holds for the merged road's copy of whole files.

#include "pdf-core/plan/kept_copy_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "pdf-core/document/document_info.h"
#include "pdf-core/document/page_scan.h"
#include "pdf-core/plan/tests/plan_test_support.h"
#include "pdf-core/save/merged_copy.h"
#include "pdf-core/save/source_reads.h"
#include "pdf-core/syntax/raw_xref.h"

namespace quorvan::plan::test {
namespace {

// Three pages, each with a word of its own, their objects packed into an object stream by qpdf and the
// contents left plain, so that a word can be changed in place.
fs::path three_packed_pages(const fs::path& dir) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"};
  for (int p = 0; p < 3; ++p) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents " + std::to_string(6 + p) +
                      " 0 R /Resources << /Font << /F 9 0 R >> >> >>");
  }
  for (const char* word : {"FIRSTPAGE", "MIDDLEPAGE", "THIRDPAGE"}) {
    objects.push_back(testkit::pdf_stream(std::string("BT /F 12 Tf 20 100 Td (") + word + ") Tj ET"));
  }
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const fs::path plain = dir / "plain.pdf", packed = dir / "packed.pdf";
  testkit::write_file(plain, testkit::pdf_of_objects(objects));
  const auto made = testkit::run_tool("qpdf --object-streams=generate --compress-streams=n " + testkit::quote(plain) +
                                      " " + testkit::quote(packed) + " 2>&1");
  EXPECT_EQ(made.exit_code, 0) << made.out;
  return packed;
}

// The first page's word of three_packed_pages changed in place to FIRSTWORD, the file's time set apart from
// its first write.
void change_first_word(const fs::path& source) {
  const std::string bytes = testkit::read_file(source);
  const std::size_t at = bytes.find("FIRSTPAGE");
  ASSERT_NE(at, std::string::npos);
  {
    std::fstream f(source, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.write("FIRSTWORD", 9);
  }
  fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(2));
}

// Opened as the window opens a file: the answer from the file's bytes, PDFium's load after it.
std::uint32_t open_answering_early(Session& s, const fs::path& path) {
  auto opened = core::open_file_with_info(path, std::nullopt);
  EXPECT_TRUE(opened) << path;
  if (!opened) return 0;
  EXPECT_TRUE(opened->document->scan && opened->document->scan->objects) << path;
  return s.registry.insert(std::move(opened->document));
}

EditPlan dropping(std::uint32_t id, std::uint32_t pages, std::uint32_t dropped) {
  EditPlan plan;
  for (std::uint32_t p = 0; p < pages; ++p)
    if (p != dropped) plan.pages.push_back(page_of(id, p));
  return plan;
}

TEST(KeptCopyAhead, IsTheCopyTheSaveMakesAfterTheLoad) {
  testkit::use_dev_pdfium();
  Session s;
  const auto id = open_answering_early(s, testkit::corpus("outline-latex-with-links.pdf"));
  const EditPlan plan = dropping(id, 4, 1);
  auto ahead = copy_ahead(s.registry, plan);
  ASSERT_TRUE(ahead);
  ASSERT_TRUE(ahead->bytes);
  auto doc = core::registry_get(s.registry, id);
  ASSERT_TRUE(doc);
  core::SourceReads reads;
  auto objects = reads.objects(**doc);
  ASSERT_TRUE(objects && *objects);
  // A reading of its own of the same bytes makes the same copy.
  auto xref = core::raw::read_raw_xref((*objects)->bytes());
  ASSERT_TRUE(xref);
  core::raw::RawObjects fresh((*objects)->bytes(), std::move(*xref));
  const std::vector<std::uint32_t> kept = {0, 2, 3};
  EXPECT_EQ(kept_pages_file(fresh, kept, 4), ahead->bytes);
  const std::string made = *ahead->bytes;

  // Refused, and kept, for another reading, another page count, another document.
  EXPECT_FALSE(take_copy_ahead(ahead, **doc, fresh, 4));
  EXPECT_FALSE(take_copy_ahead(ahead, **doc, **objects, 5));
  const auto other = open_answering_early(s, testkit::corpus("text-latex-4pages.pdf"));
  auto other_doc = core::registry_get(s.registry, other);
  ASSERT_TRUE(other_doc);
  EXPECT_FALSE(take_copy_ahead(ahead, **other_doc, **objects, 4));
  ASSERT_TRUE(ahead);
  // Taken once, then given up.
  auto taken = take_copy_ahead(ahead, **doc, **objects, 4);
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, made);
  EXPECT_FALSE(ahead);
  EXPECT_FALSE(take_copy_ahead(ahead, **doc, **objects, 4));
}

TEST(KeptCopyAhead, IsMadeOnlyForAPlanThatDropsPagesOfAFileReadEarly) {
  testkit::use_dev_pdfium();
  Session s;
  const auto early = open_answering_early(s, testkit::corpus("outline-latex-with-links.pdf"));
  const auto second = open_answering_early(s, testkit::corpus("text-latex-4pages.pdf"));
  const auto loaded = s.open(testkit::corpus("outline-latex-with-links.pdf"));
  const auto form = open_answering_early(s, testkit::corpus("form-filled-values-3p.pdf"));
  EditPlan whole;
  for (std::uint32_t p = 0; p < 4; ++p) whole.pages.push_back(page_of(early, p));
  EditPlan turned = dropping(early, 4, 1);
  turned.pages[0].rotation_deg = 90;
  EditPlan annotated = dropping(early, 4, 1);
  annotated.annotations.push_back({});
  EditPlan two = dropping(early, 4, 1);
  two.pages.push_back(page_of(second, 0));
  EditPlan reordered = dropping(early, 4, 1);
  std::swap(reordered.pages[0], reordered.pages[1]);
  const struct {
    const char* what;
    EditPlan plan;
  } cases[] = {
      {"every page kept", whole},
      {"a page turned", turned},
      {"an annotation added", annotated},
      {"a page of another file", two},
      {"pages in another order", reordered},
      {"a file PDFium loaded before the answer", dropping(loaded, 4, 1)},
      {"a file with a form", dropping(form, 3, 1)},
  };
  for (const auto& c : cases) EXPECT_FALSE(copy_ahead(s.registry, c.plan)) << c.what;
  EXPECT_TRUE(copy_ahead(s.registry, dropping(early, 4, 1)));
}

// The save of a page dropped from a file read early writes the copy made ahead, the same bytes as the save of
// the file PDFium loaded first; once the file has changed on disk it writes the file as it now is.
TEST(KeptCopyAhead, TheSaveWritesTheFileAsItIsOnDisk) {
  testkit::use_dev_pdfium();
  for (const char* tool : {"qpdf", "mutool", "pdftotext", "pdfinfo"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  testkit::TempDir dir;
  const fs::path source = three_packed_pages(dir.path());
  Session s;
  const auto early = open_answering_early(s, source);
  const auto loaded = s.open(source);
  const fs::path ahead_out = dir / "ahead.pdf", loaded_out = dir / "loaded.pdf";
  auto r = s.apply(dropping(early, 3, 1), ahead_out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(r->road, "kept-pages");
  r = s.apply(dropping(loaded, 3, 1), loaded_out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(testkit::read_file(ahead_out), testkit::read_file(loaded_out));
  EXPECT_TRUE(qpdf_check_ok(ahead_out));
  EXPECT_NE(testkit::run_tool("pdfinfo " + testkit::quote(ahead_out)).out.find("Pages:           2\n"),
            std::string::npos);
  EXPECT_NE(pdftotext_page(ahead_out, 1).find("FIRSTPAGE"), std::string::npos);
  EXPECT_NE(pdftotext_page(ahead_out, 2).find("THIRDPAGE"), std::string::npos);
  EXPECT_EQ(testkit::run_tool("mutool draw -q -F txt -o - " + testkit::quote(ahead_out) + " 2").out.find("MIDDLE"),
            std::string::npos);

  ASSERT_NO_FATAL_FAILURE(change_first_word(source));
  const EditPlan plan = dropping(early, 3, 1);
  ASSERT_TRUE(copy_ahead(s.registry, plan));
  const fs::path changed_out = dir / "changed.pdf";
  r = s.apply(plan, changed_out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(changed_out));
  EXPECT_NE(pdftotext_page(changed_out, 1).find("FIRSTWORD"), std::string::npos);
  EXPECT_NE(testkit::run_tool("mutool draw -q -F txt -o - " + testkit::quote(changed_out) + " 1").out.find("FIRSTWORD"),
            std::string::npos);
}

// Every page of each file, the files one after another.
EditPlan merging(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> files) {
  EditPlan plan;
  for (const auto& [id, pages] : files)
    for (std::uint32_t p = 0; p < pages; ++p) plan.pages.push_back(page_of(id, p));
  return plan;
}

// The text of `page` (from 1) as mupdf reads it.
std::string mupdf_text(const fs::path& pdf, int page) {
  return testkit::run_tool("mutool draw -q -F txt -o - " + testkit::quote(pdf) + " " + std::to_string(page)).out;
}

TEST(MergedCopyAhead, IsTheMergeTheSaveMakesAfterTheLoad) {
  testkit::use_dev_pdfium();
  Session s;
  const auto first = open_answering_early(s, testkit::corpus("outline-latex-with-links.pdf"));
  const auto second = open_answering_early(s, testkit::corpus("text-latex-4pages.pdf"));
  auto ahead = merged_ahead(s.registry, merging({{first, 4}, {second, 4}}));
  ASSERT_TRUE(ahead);
  ASSERT_TRUE(ahead->bytes);
  auto a = core::registry_get(s.registry, first);
  auto b = core::registry_get(s.registry, second);
  ASSERT_TRUE(a && b);
  core::SourceReads reads;
  auto a_bytes = reads.bytes(**a);
  auto b_bytes = reads.bytes(**b);
  ASSERT_TRUE(a_bytes && b_bytes);
  const std::vector<MergedAhead::Read> same = {{*a, *a_bytes, 4}, {*b, *b_bytes, 4}};
  // The merge without the open's readings, inflating every stream itself, writes the same bytes.
  EXPECT_EQ(merged_file(same, {}), ahead->bytes);
  const std::string made = *ahead->bytes;

  // Refused, and kept, for bytes read again, another page count, the files in the other order, one file less.
  const std::string again(*a_bytes);
  const std::vector<std::vector<MergedAhead::Read>> refused = {
      {{*a, again, 4}, {*b, *b_bytes, 4}},
      {{*a, *a_bytes, 4}, {*b, *b_bytes, 3}},
      {{*b, *b_bytes, 4}, {*a, *a_bytes, 4}},
      {{*a, *a_bytes, 4}},
  };
  for (const auto& r : refused) EXPECT_FALSE(take_merged_ahead(ahead, r));
  ASSERT_TRUE(ahead);
  // Taken once, then given up.
  auto taken = take_merged_ahead(ahead, same);
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, made);
  EXPECT_FALSE(ahead);
  EXPECT_FALSE(take_merged_ahead(ahead, same));
}

TEST(MergedCopyAhead, IsMadeOnlyForAPlanThatPutsWholeFilesReadEarlyOneAfterAnother) {
  testkit::use_dev_pdfium();
  Session s;
  const auto first = open_answering_early(s, testkit::corpus("outline-latex-with-links.pdf"));
  const auto second = open_answering_early(s, testkit::corpus("text-latex-4pages.pdf"));
  const auto loaded = s.open(testkit::corpus("text-latex-4pages.pdf"));
  EditPlan turned = merging({{first, 4}, {second, 4}});
  turned.pages[5].rotation_deg = 90;
  EditPlan annotated = merging({{first, 4}, {second, 4}});
  annotated.annotations.push_back({});
  EditPlan reordered = merging({{first, 4}, {second, 4}});
  std::swap(reordered.pages[4], reordered.pages[5]);
  const struct {
    const char* what;
    EditPlan plan;
  } cases[] = {
      {"one file", merging({{first, 4}})},
      {"a page left out", merging({{first, 4}, {second, 3}})},
      {"a page turned", turned},
      {"an annotation added", annotated},
      {"a file's pages in another order", reordered},
      {"a file twice", merging({{first, 4}, {second, 4}, {first, 4}})},
      {"a file PDFium loaded before the answer", merging({{first, 4}, {loaded, 4}})},
  };
  for (const auto& c : cases) EXPECT_FALSE(merged_ahead(s.registry, c.plan)) << c.what;
  EXPECT_TRUE(merged_ahead(s.registry, merging({{second, 4}, {first, 4}})));
}

// The merge of files read early writes the copy made ahead, the same bytes as the merge of the files PDFium
// loaded first; once a file has changed on disk it writes the file as it now is.
TEST(MergedCopyAhead, TheSaveWritesTheFilesAsTheyAreOnDisk) {
  testkit::use_dev_pdfium();
  for (const char* tool : {"qpdf", "mutool", "pdftotext", "pdfinfo"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  testkit::TempDir dir;
  const fs::path source = three_packed_pages(dir.path());
  const fs::path other = testkit::corpus("text-latex-4pages.pdf");
  Session s;
  const auto early = open_answering_early(s, source);
  const auto other_early = open_answering_early(s, other);
  const auto loaded = s.open(source);
  const auto other_loaded = s.open(other);
  const fs::path ahead_out = dir / "ahead.pdf", loaded_out = dir / "loaded.pdf";
  auto r = s.apply(merging({{early, 3}, {other_early, 4}}), ahead_out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(r->road, "merged");
  r = s.apply(merging({{loaded, 3}, {other_loaded, 4}}), loaded_out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(r->road, "merged");
  EXPECT_EQ(testkit::read_file(ahead_out), testkit::read_file(loaded_out));
  EXPECT_TRUE(qpdf_check_ok(ahead_out));
  EXPECT_NE(testkit::run_tool("pdfinfo " + testkit::quote(ahead_out)).out.find("Pages:           7\n"),
            std::string::npos);
  EXPECT_NE(pdftotext_page(ahead_out, 1).find("FIRSTPAGE"), std::string::npos);
  EXPECT_NE(pdftotext_page(ahead_out, 4).find("Hello, here is some text"), std::string::npos);
  EXPECT_NE(mupdf_text(ahead_out, 2).find("MIDDLEPAGE"), std::string::npos);
  EXPECT_NE(mupdf_text(ahead_out, 4).find("Hello, here is some text"), std::string::npos);

  ASSERT_NO_FATAL_FAILURE(change_first_word(source));
  const EditPlan plan = merging({{early, 3}, {other_early, 4}});
  ASSERT_TRUE(merged_ahead(s.registry, plan));
  const fs::path changed_out = dir / "changed.pdf";
  r = s.apply(plan, changed_out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(r->road, "merged");
  EXPECT_TRUE(qpdf_check_ok(changed_out));
  EXPECT_NE(pdftotext_page(changed_out, 1).find("FIRSTWORD"), std::string::npos);
  EXPECT_NE(mupdf_text(changed_out, 1).find("FIRSTWORD"), std::string::npos);
  EXPECT_NE(pdftotext_page(changed_out, 4).find("Hello, here is some text"), std::string::npos);
}

}  // namespace
}  // namespace quorvan::plan::test
