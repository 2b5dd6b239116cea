// The two saves written from the files' own bytes (kept_pages_copy.h, merged_copy.h) over layouts that other
// writers make and the program's own never does: judged by qpdf, poppler and mupdf, not by PDFium.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdf-core/syntax/flate.h"
#include "pdf-core/save/kept_pages_copy.h"
#include "pdf-core/save/merged_copy.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {
namespace fs = std::filesystem;
using testkit::quote;
using testkit::run_tool;

fs::path quirk(const std::string& name) { return testkit::fixtures_dir() / "quirks" / name; }

using Objects = std::vector<std::pair<std::uint32_t, std::string>>;

// An object stream's data, stored (zlib's level 0) so that its size follows from its text's size alone, and
// the size of its head (/First).
std::pair<std::string, std::size_t> stream_data(const Objects& objects) {
  std::string head, body;
  for (const auto& [n, text] : objects) {
    head += std::to_string(n) + " " + std::to_string(body.size()) + " ";
    body += text + "\n";
  }
  return {deflated(head + body, 0).value_or(""), head.size()};
}

// One object stream of a built file; `length` the text of its /Length, its data's size when empty.
struct Packed {
  std::uint32_t number;
  Objects objects;
  std::string length;
};

// A file of `loose` objects and object streams whose cross-reference is a stream of stored rows, with
// `trailer` in its dictionary and `size` (when given) as its /Size.
std::string built_file(const Objects& loose, const std::vector<Packed>& packed, const std::string& trailer,
                       std::optional<std::uint64_t> size = std::nullopt) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::map<std::uint32_t, std::string> rows;  // number -> 7 bytes: type, offset, index
  auto row = [](int type, std::uint64_t f2, std::uint32_t f3) {
    std::string r(1, static_cast<char>(type));
    for (int i = 3; i >= 0; --i) r.push_back(static_cast<char>((f2 >> (8 * i)) & 0xff));
    r.push_back(static_cast<char>((f3 >> 8) & 0xff));
    r.push_back(static_cast<char>(f3 & 0xff));
    return r;
  };
  for (const auto& [n, text] : loose) {
    rows[n] = row(1, out.size(), 0);
    out += std::to_string(n) + " 0 obj\n" + text + "\nendobj\n";
  }
  for (const Packed& p : packed) {
    const auto [data, first] = stream_data(p.objects);
    rows[p.number] = row(1, out.size(), 0);
    out += std::to_string(p.number) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(p.objects.size()) + " /First " +
           std::to_string(first) + " /Filter /FlateDecode /Length " +
           (p.length.empty() ? std::to_string(data.size()) : p.length) + " >>\nstream\n" + data +
           "\nendstream\nendobj\n";
    for (std::size_t i = 0; i < p.objects.size(); ++i)
      rows[p.objects[i].first] = row(2, p.number, static_cast<std::uint32_t>(i));
  }
  const std::uint32_t xref = rows.rbegin()->first + 1;
  rows[0] = row(0, 0, 65535);
  const std::size_t xref_at = out.size();
  std::string table;
  for (std::uint32_t n = 0; n < xref; ++n) table += rows.contains(n) ? rows[n] : row(0, 0, 0);
  table += row(1, xref_at, 0);
  out += std::to_string(xref) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Index [0 " + std::to_string(xref + 1) + "] /Size " +
         std::to_string(size.value_or(xref + 1)) + " " + trailer + " /Length " + std::to_string(table.size()) +
         " >>\nstream\n" + table + "\nendstream\nendobj\n";
  return out + "startxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
}

// `pdf` with an update section appended: a classic table of `rows` ("n 1\n0000000000 00000 f \n" ...)
// and a trailer of `entries`.
std::string with_update(const std::string& pdf, const std::string& rows, const std::string& entries) {
  const std::size_t prev = std::stoul(pdf.substr(pdf.rfind("startxref") + 10));
  const std::size_t at = pdf.size();
  return pdf + "xref\n0 1\n0000000000 65535 f \n" + rows + "trailer\n<< " + entries + " /Prev " + std::to_string(prev) +
         " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

const char* const kWords[] = {"Alpha", "Bravo", "Charlie"};

// Three pages of 200 x 200 under one node, the catalog (`catalog`), the node and the contents loose, the
// pages and the font in one object stream (number 10) whose /Length is `length` (its data's size when empty).
std::string three_pages(const std::string& length = "",
                        const std::string& catalog = "<< /Type /Catalog /Pages 2 0 R >>",
                        std::optional<std::uint64_t> size = std::nullopt, const Objects& more_loose = {}) {
  Objects loose = {
      {1, catalog},
      {2,
       "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] /Resources << /Font << /F1 9 0 R >> "
       ">> >>"},
  };
  for (int i = 0; i < 3; ++i) {
    loose.emplace_back(6 + i, testkit::pdf_stream(std::string("BT /F1 24 Tf 20 100 Td (") + kWords[i] + ") Tj ET"));
  }
  loose.insert(loose.end(), more_loose.begin(), more_loose.end());
  Objects packed;
  for (int i = 0; i < 3; ++i)
    packed.emplace_back(3 + i, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(6 + i) + " 0 R >>");
  packed.emplace_back(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return built_file(loose, {{10, packed, length}}, "/Root 1 0 R", size);
}

// `pdf` passes qpdf's check without a warning, poppler counts `pages` and reads `text` (page breaks as
// blanks) in it, and mupdf draws every page without a word.
void expect_read_cleanly(const std::string& pdf, const fs::path& dir, const std::string& pages, const std::string& text,
                         const std::string& name) {
  const fs::path file = dir / "judged.pdf";
  testkit::write_file(file, pdf);
  EXPECT_EQ(run_tool("qpdf --check " + quote(file) + " >/dev/null 2>&1").exit_code, 0) << name;
  if (!pages.empty()) {
    EXPECT_EQ(run_tool("pdfinfo " + quote(file) + " 2>/dev/null | awk '/^Pages:/ {print $2}' | tr -d '\\n'").out, pages)
        << name;
  }
  EXPECT_EQ(run_tool("pdftotext " + quote(file) + " - 2>/dev/null | tr '\\f\\n' '  ' | tr -s ' '").out, text) << name;
  EXPECT_EQ(run_tool("mutool draw -q -o /dev/null " + quote(file) + " 2>&1 | grep -v 'ICC support'").out, "") << name;
}

bool tools_available() {
  for (const char* tool : {"qpdf", "pdfinfo", "pdftotext", "mutool"})
    if (!testkit::tool_available(tool)) return false;
  return true;
}

std::optional<std::string> merged(const std::string& a, std::size_t pa, const std::string& b, std::size_t pb) {
  const MergedSource in[] = {{a, pa}, {b, pb}};
  return merge_whole_documents(in);
}

// Compact writers (xdvipdfmx, PDFium, qpdf) put a destination right after its key: what the copy writes in
// its place is a value of its own, and every reader still finds the page tree.
TEST(ByteRoads, CompactDictionariesStayReadable) {
  if (!tools_available()) GTEST_SKIP() << "tools missing";
  testkit::TempDir dir;
  const std::uint32_t all_but_first[] = {1, 2};
  auto outline = copy_keeping_pages(testkit::read_file(quirk("outline-compact.pdf")), all_but_first, 3);
  ASSERT_TRUE(outline);
  expect_read_cleanly(*outline, dir.path(), "2", "Page 2 Page 3 ", "outline");
  testkit::write_file(dir / "outline.pdf", *outline);
  const std::string entries = run_tool("mutool show " + quote(dir / "outline.pdf") + " outline 2>&1").out;
  EXPECT_EQ(entries.find("Page one"), std::string::npos) << entries;
  EXPECT_NE(entries.find("\"Page two\"\t#page=1"), std::string::npos) << entries;

  auto opening = copy_keeping_pages(
      three_pages("", "<</Type/Catalog/Pages 2 0 R/OpenAction[3 0 R/FitH 200]/PageMode/UseNone>>"), all_but_first, 3);
  ASSERT_TRUE(opening);
  expect_read_cleanly(*opening, dir.path(), "2", "Bravo Charlie ", "opening");
  testkit::write_file(dir / "opening.pdf", *opening);
  EXPECT_EQ(run_tool("mutool show " + quote(dir / "opening.pdf") + " trailer/Root/PageMode 2>&1").out, "/UseNone\n");

  // The corpus file xdvipdfmx wrote, its first page deleted.
  const std::string ctex = testkit::read_file(testkit::corpus("cjk-ctex-manual-175p.pdf"));
  std::vector<std::uint32_t> keep;
  for (std::uint32_t i = 1; i < 175; ++i) keep.push_back(i);
  auto manual = copy_keeping_pages(ctex, keep, 175);
  ASSERT_TRUE(manual);
  testkit::write_file(dir / "ctex.pdf", *manual);
  EXPECT_EQ(run_tool("qpdf --check " + quote(dir / "ctex.pdf") + " >/dev/null 2>&1").exit_code, 0);
  EXPECT_EQ(run_tool("mutool show " + quote(dir / "ctex.pdf") + " trailer/Root/Pages/Count 2>&1").out, "174\n");
  EXPECT_NE(run_tool("pdfinfo " + quote(dir / "ctex.pdf")).out.find("Pages:           174"), std::string::npos);
}

// Pages of another generation than 0 (after an incremental update) stay where the page tree names them, in
// the copy and in either place of a merge.
TEST(ByteRoads, PagesKeepTheirGenerations) {
  if (!tools_available()) GTEST_SKIP() << "tools missing";
  testkit::TempDir dir;
  const std::string gen1 = testkit::read_file(quirk("gen1-pages.pdf"));
  const std::uint32_t keep[] = {0, 2, 3};
  auto copy = copy_keeping_pages(gen1, keep, 4);
  ASSERT_TRUE(copy);
  expect_read_cleanly(*copy, dir.path(), "3", "Page 1 Page 3 Page 4 ", "copy");
  const std::string other = three_pages();
  struct Case {
    const char* name;
    std::optional<std::string> out;
    std::string text;
  } cases[] = {
      {"first", merged(gen1, 4, other, 3), "Page 1 Page 2 Page 3 Page 4 Alpha Bravo Charlie "},
      {"later", merged(other, 3, gen1, 4), "Alpha Bravo Charlie Page 1 Page 2 Page 3 Page 4 "},
  };
  for (const auto& m : cases) {
    ASSERT_TRUE(m.out) << m.name;
    expect_read_cleanly(*m.out, dir.path(), "7", m.text, m.name);
  }
}

// A reference to an object the file lacks reads as null; the copy writes it so, and names no object it
// does not write.
TEST(ByteRoads, ReferencesToNothingAreWrittenNull) {
  if (!tools_available()) GTEST_SKIP() << "tools missing";
  testkit::TempDir dir;
  const std::uint32_t keep[] = {0, 2};
  auto copy = copy_keeping_pages(three_pages("", "<</Type/Catalog/Pages 2 0 R/Metadata 99 0 R/Lang(en)>>"), keep, 3);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->find("99 0 R"), std::string::npos);
  EXPECT_NE(copy->find("/Metadata null/Lang(en)"), std::string::npos);
  expect_read_cleanly(*copy, dir.path(), "2", "Alpha Charlie ", "copy");
}

// A stream's /Length stored in another object: the copy writes every stream it copies with its length
// stated, so that no reader looks for an object it did not write.
TEST(ByteRoads, CopiedStreamsStateTheirLength) {
  if (!tools_available()) GTEST_SKIP() << "tools missing";
  testkit::TempDir dir;
  // Object 30 holds the object stream's length; nothing else names it.
  const std::string plain = three_pages();
  const std::size_t data_at = plain.find("stream\n", plain.find("/Type /ObjStm")) + 7;
  const std::size_t data_size = plain.find("\nendstream", data_at) - data_at;
  const std::string source =
      three_pages("30 0 R", "<< /Type /Catalog /Pages 2 0 R >>", std::nullopt, {{30, std::to_string(data_size)}});
  testkit::write_file(dir / "source.pdf", source);
  ASSERT_EQ(run_tool("qpdf --check " + quote(dir / "source.pdf") + " >/dev/null 2>&1").exit_code, 0);
  const std::uint32_t keep[] = {0, 1, 2};
  struct Case {
    const char* name;
    std::optional<std::string> out;
    std::string text;
  } cases[] = {
      {"every page kept", copy_keeping_pages(source, keep, 3), "Alpha Bravo Charlie "},
      {"merged first", merged(source, 3, plain, 3), "Alpha Bravo Charlie Alpha Bravo Charlie "},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.out) << c.name;
    expect_read_cleanly(*c.out, dir.path(), "", c.text, c.name);
  }
}

// Numbers far apart make no table of every number between them: a cross-reference stream that declares the
// largest /Size, and 400 update sections each naming an object eight million numbers on.
TEST(ByteRoads, TablesStayAsLargeAsTheFile) {
  if (!tools_available()) GTEST_SKIP() << "tools missing";
  testkit::TempDir dir;
  std::string sections = three_pages();
  for (int i = 0; i < 400; ++i) {
    sections = with_update(sections, "8000000 1\n0000000000 00000 f \n", "/Size 8000001 /Root 1 0 R");
  }
  const struct {
    const char* name;
    std::string pdf;
  } sources[] = {
      {"the largest /Size", three_pages("", "<< /Type /Catalog /Pages 2 0 R >>", 8388608)},
      {"400 sections", sections},
  };
  const std::uint32_t keep[] = {0, 2};
  for (const auto& s : sources) {
    testkit::write_file(dir / "source.pdf", s.pdf);
    ASSERT_NE(run_tool("pdfinfo " + quote(dir / "source.pdf")).out.find("Pages:           3"), std::string::npos)
        << s.name;
    auto copy = copy_keeping_pages(s.pdf, keep, 3);
    ASSERT_TRUE(copy) << s.name;
    // The written cross-reference holds the objects written.
    EXPECT_LT(copy->size(), 2000u) << s.name;
    expect_read_cleanly(*copy, dir.path(), "2", "Alpha Charlie ", s.name);
    auto both = merged(s.pdf, 3, s.pdf, 3);
    ASSERT_TRUE(both) << s.name;
    EXPECT_LT(both->size(), 4000u) << s.name;
    expect_read_cleanly(*both, dir.path(), "6", "Alpha Bravo Charlie Alpha Bravo Charlie ", s.name);
  }
}

// Files the byte passes do not rewrite go to PDFium's road: lengths that lead back to their own stream, and
// an encryption that only an earlier section names (PDFium still reads the file as encrypted).
TEST(ByteRoads, LeavesLoopsAndHiddenEncryptionToPdfium) {
  // Stream 10's length is object 20, which stream 11 holds; stream 11's is object 21, in stream 10. Stored
  // data and ten-digit lengths: the lengths follow from the texts' sizes.
  auto crossed = [](const std::string& len10, const std::string& len11) {
    Objects a = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                 {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>"},
                 {21, len11}};
    Objects b = {{3, "<< /Type /Page /Parent 2 0 R >>"}, {20, len10}};
    return built_file({}, {{10, a, "20 0 R"}, {11, b, "21 0 R"}}, "/Root 1 0 R");
  };
  const std::string blank = "0000000000";
  auto digits = [](std::size_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%010zu", v);
    return std::string(buf);
  };
  const std::string probe = crossed(blank, blank);
  auto size_of = [&](const char* head) {
    const std::size_t at = probe.find("stream\n", probe.find(head)) + 7;
    return probe.find("\nendstream", at) - at;
  };
  const std::string loop = crossed(digits(size_of("10 0 obj")), digits(size_of("11 0 obj")));
  std::string encrypted =
      three_pages("", "<< /Type /Catalog /Pages 2 0 R >>", std::nullopt, {{20, "<< /Filter /Standard /V 1 /R 2 >>"}});
  encrypted.insert(encrypted.rfind("/Root 1 0 R"), "/Encrypt 20 0 R ");
  encrypted = with_update(encrypted, "", "/Size 21 /Root 1 0 R");
  const std::string self = testkit::read_file(quirk("objstm-self-length.pdf"));
  const struct {
    const char* name;
    std::string pdf;
    std::size_t pages;
  } cases[] = {
      {"a length stored in its own stream", self, 4},
      {"two streams holding each other's length", loop, 1},
      {"encrypted by an earlier section", encrypted, 3},
  };
  const std::uint32_t keep[] = {0};
  for (const auto& c : cases) {
    EXPECT_FALSE(copy_keeping_pages(c.pdf, keep, c.pages)) << c.name;
    EXPECT_FALSE(merged(c.pdf, c.pages, three_pages(), 3)) << c.name;
    EXPECT_FALSE(merged(three_pages(), 3, c.pdf, c.pages)) << c.name;
  }
}

}  // namespace
}  // namespace quorvan::core
