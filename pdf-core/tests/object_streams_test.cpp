/*
 * Checks pack_object_streams, which takes the bytes of a PDF and returns them with plain objects
 * moved into object streams, or returns nothing when it declines the input. The sources are built
 * from one list of deliberately awkward objects. Packed results are read back with qpdf, pdftotext
 * and mutool and compared with the source, while altered or unsuitable inputs must be declined.
 */
#include "pdf-core/save/object_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {
namespace fs = std::filesystem;
using testkit::quote;
using testkit::run_tool;

// Objects whose text holds what a careless scan takes for the end of an object or the start of a stream.
std::vector<std::string> tricky_objects() {
  const std::string text = "BT /F1 24 Tf 72 700 Td (Hello stream endobj) Tj ET";
  // An object's number is its position plus one, and the tests rely on it: 4 is the stream, 6 the
  // tangled strings, 7 the information dictionary and 8 the bare number 42.
  return {
      "<< /Type /Catalog /Pages 2 0 R /Extra 6 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      testkit::pdf_stream(text),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Note (a \\) stream ( endobj) obj) /Hex <41 42> /Arr [1 0 R /N 3.5 true null [ ]] % stream\n /K /V >>",
      "<< /Title (stream) >>",
      "42",
  };
}

std::string show_object(const fs::path& pdf, int number) {
  // Streams are shown decoded, so object 4 compares by content however it is compressed. Error
  // output is kept in the text and so shows up in a mismatch.
  return run_tool("qpdf --show-object=" + std::to_string(number) + " --filtered-stream-data " + quote(pdf) + " 2>&1")
      .out;
}

TEST(ObjectStreams, PacksPlainObjectsAndKeepsStreamsAndValues) {
  if (!testkit::tool_available("qpdf") || !testkit::tool_available("pdftotext")) GTEST_SKIP() << "tools missing";
  testkit::TempDir dir;
  const std::vector<std::string> objects = tricky_objects();
  const std::string source = testkit::pdf_of_objects(objects, 1, "/Info 7 0 R /ID [<0102> <0304>]");
  auto packed = pack_object_streams(source);
  ASSERT_TRUE(packed);
  const fs::path before = dir / "before.pdf", after = dir / "after.pdf";
  testkit::write_file(before, source);
  testkit::write_file(after, *packed);
  // qpdf exits with 0 only when it has neither errors nor warnings, so a file it merely tolerates
  // fails too.
  EXPECT_EQ(run_tool("qpdf --check " + quote(after) + " >/dev/null 2>&1").exit_code, 0);
  const std::string xref = run_tool("qpdf --show-xref " + quote(after)).out;
  for (int n = 1; n <= static_cast<int>(objects.size()); ++n) {
    EXPECT_EQ(show_object(after, n), show_object(before, n)) << "object " << n;
    const std::string row = std::to_string(n) + "/0: ";
    // The PDF format does not allow a stream inside an object stream, so object 4 has to stay on
    // its own.
    const bool stream = n == 4;
    // The row's prefix is part of the search because "compressed" alone would also match inside
    // "uncompressed".
    EXPECT_NE(xref.find(row + (stream ? "uncompressed" : "compressed")), std::string::npos) << xref;
  }
  // The trailer's entries move into the cross-reference stream.
  const std::string trailer = run_tool("qpdf --show-object=trailer " + quote(after)).out;
  EXPECT_NE(trailer.find("/ID [ <0102> <0304> ]"), std::string::npos) << trailer;
  EXPECT_NE(trailer.find("/Info 7 0 R"), std::string::npos) << trailer;
  EXPECT_NE(run_tool("pdftotext " + quote(after) + " -").out.find("Hello stream endobj"), std::string::npos);
  if (testkit::tool_available("mutool")) {
    EXPECT_EQ(run_tool("mutool draw -q -o " + quote(dir / "p.png") + " " + quote(after) + " 2>&1").exit_code, 0);
    // The string in object 6 contains "endobj" and must come through whole in a second reader.
    EXPECT_NE(run_tool("mutool show " + quote(after) + " 6 2>&1").out.find("endobj\\) obj)"), std::string::npos);
  }
  EXPECT_LT(packed->size(), source.size());
}

TEST(ObjectStreams, ManyObjectsSpanSeveralStreams) {
  if (!testkit::tool_available("qpdf")) GTEST_SKIP() << "qpdf missing";
  testkit::TempDir dir;
  std::vector<std::string> objects = tricky_objects();
  // Eight objects come first, so entry i gets number 9 + i and the last one, entry 449, is object
  // 458.
  for (int i = 0; i < 450; ++i) objects.push_back("[ (entry " + std::to_string(i) + ") " + std::to_string(i) + " ]");
  auto packed = pack_object_streams(testkit::pdf_of_objects(objects));
  ASSERT_TRUE(packed);
  const fs::path out = dir / "many.pdf";
  testkit::write_file(out, *packed);
  EXPECT_EQ(run_tool("qpdf --check " + quote(out) + " >/dev/null 2>&1").exit_code, 0);
  EXPECT_NE(show_object(out, 9 + 449).find("(entry 449) 449"), std::string::npos);
  const std::string xref = run_tool("qpdf --show-xref " + quote(out)).out;
  // 457 packed objects after number 458: three object streams, 459 to 461.
  EXPECT_NE(xref.find("stream = 461"), std::string::npos) << xref;
}

// What the pass does not recognise stays as it was, never half packed.
TEST(ObjectStreams, LeavesWhatItDoesNotRecogniseAlone) {
  const std::vector<std::string> objects = tricky_objects();
  const std::string good = testkit::pdf_of_objects(objects);
  // Only the first match is changed, which keeps the damage to one place. A pattern that is not
  // found fails the test, so a case cannot quietly turn into the good file.
  auto replaced = [&](std::string from, std::string to) {
    std::string s = good;
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  // Object streams came with PDF 1.5, so the 1.4 file cannot use them. The entry added before the
  // trailer gives object 9 the offset 1, which lies in the header and not at an object.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"PDF 1.4", testkit::pdf_of_objects(objects, 1, "", "1.4")},
      {"encrypted", testkit::pdf_of_objects(objects, 1, "/Encrypt 7 0 R")},
      {"an earlier section", testkit::pdf_of_objects(objects, 1, "/Prev 9")},
      {"no root", replaced("/Root 1 0 R", "/Rooty 1 0 R")},
      {"an offset off its object", replaced("00000 n", "00001 n")},
      {"an unbalanced dictionary", replaced("/Count 1 >>", "/Count [1 >>")},
      {"an unclosed string", replaced("obj) /Hex", "obj /Hex")},
      {"garbage after the value", replaced("\n42\n", "\n42 43 44\n")},
      {"no startxref", replaced("startxref", "startxrex")},
      {"an entry pointing into the header", replaced("trailer", "9 1\n0000000001 00000 n \ntrailer")},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(pack_object_streams(c.bytes)) << c.name;
  }
  // The unaltered file is packed, so the refusals above come from the changes made to it.
  EXPECT_TRUE(pack_object_streams(good));
}

}  // namespace
}  // namespace quorvan::core
