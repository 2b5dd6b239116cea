#include "pdf-core/syntax/rotation_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pdf-core/document/document_info.h"
#include "pdf-core/document/open.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

std::string deflate(const std::string& in) {
  uLongf len = compressBound(in.size());
  std::string out(len, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(in.data()), in.size());
  out.resize(len);
  return out;
}

std::string objstm(const std::string& filter, const std::string& data) {
  return "5 0 obj\n<< /Type /ObjStm /N 1 /First 4 " + filter + " /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

TEST(RotationScan, RotateKeys) {
  struct Case {
    std::string bytes;
    bool unturned;
  } cases[] = {
      {"<< /Type /Page >>", true},
      {"/Rotate 0 /Rotate 360", true},
      {"/Rotate -360", true},
      {"/Rotate +720", true},
      {"/Rotate 90", false},
      {"/Rotate 5 0 R", false},
      {"/Rotate -", false},
      {"/Rotate", false},
      {"/Rotate /90", false},
      {"/Rotate (0)", false},
      {"/RotateX 90", true},
      {"/Rotate 99999999999999999999", false},
      {"/Rotate 0\n/Rotate 270", false},
      {"/Rot#61te 90", false},  // an escaped name hides from the plain search
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(scan_rotate_keys(c.bytes), c.unturned);
  }
}

TEST(RotationScan, WholeFileRules) {
  struct Case {
    const char* name;
    std::string bytes;
    bool unturned;
  } cases[] = {
      {"plain", "%PDF-1.7 /Rotate 0", true},
      {"encrypt always slow", "%PDF-1.7 /EncryptMetadata false", false},
      {"flate object stream with rotation", objstm("/Filter /FlateDecode", deflate("<< /Rotate 180 >>")), false},
      {"flate object stream unturned", objstm("/Filter /FlateDecode", deflate("<< /Rotate 0 >>")), true},
      {"filter array", objstm("/Filter [/FlateDecode /ASCIIHexDecode]", "00"), false},
      {"single filter in an array", objstm("/Filter [/FlateDecode]", deflate("<< >>")), true},
      {"decode parameters", objstm("/Filter /FlateDecode /DecodeParms << /Predictor 12 >>", deflate("x")), false},
      {"other filter", objstm("/Filter /LZWDecode", "xx"), false},
      {"unfiltered", objstm("", "<< /Rotate 90 >>"), false},
      {"damaged flate", objstm("/Filter /FlateDecode", "not zlib"), false},
      {"object stream without stream", "1 0 obj << /Type /ObjStm >>", false},
      {"escaped object stream name", "1 0 obj << /Type /Obj#53tm >> stream\nx\nendstream", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scan_for_rotation(c.bytes), c.unturned);
  }
}

TEST(RotationScan, InflationIsCapped) {
  std::string big(1 << 20, 'a');
  auto z = deflate(big);
  auto whole = inflate_zlib_capped(z, 2 << 20);
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, big);
  EXPECT_FALSE(inflate_zlib_capped(z, 1000));
  EXPECT_FALSE(inflate_zlib_capped(z.substr(0, z.size() / 2)));
}

class RotationScanOnOpen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
};

// One unturned page, and an object whose dictionary names /ObjStm `names` times before its one Flate
// stream of `content`.
std::string object_stream_names_pdf(std::size_t names, const std::string& content) {
  std::string pdf = "%PDF-1.7\n";
  std::vector<std::size_t> at;
  auto object = [&](const std::string& body) {
    at.push_back(pdf.size());
    pdf += std::to_string(at.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] >>");
  std::string dict = "<<";
  for (std::size_t i = 0; i < names; ++i) dict += " /ObjStm/Filter/FlateDecode";
  const std::string data = deflate(content);
  object(dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  for (auto off : at) {
    char row[24];
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", off);
    pdf += row;
  }
  pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Every name before a stream leads to the same stream: it is inflated once, and a stream that inflates
// far beyond the file's size stops the proof (the page rotations are then read) instead of the open.
TEST_F(RotationScanOnOpen, RepeatedObjectStreamNamesInflateOnce) {
  const std::string zeros(16u << 20, '\0');  // far more than a small file may inflate
  const struct {
    const char* name;
    std::size_t names;
    const std::string* content;
    bool unturned;  // what the scan proves
  } cases[] = {
      {"ten names, a stream of zeros", 10, &zeros, false},
      {"a thousand names, a stream of zeros", 1000, &zeros, false},
      {"a thousand names, an unturned stream", 1000, nullptr, true},
      {"more names than the scan looks at", kMaxObjectStreamNames + 1, nullptr, false},
  };
  const std::string unturned = "<< /Rotate 0 >>";
  testkit::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = object_stream_names_pdf(c.names, c.content ? *c.content : unturned);
    ScanWork work;
    EXPECT_EQ(scan_for_rotation(bytes, &work), c.unturned);
    EXPECT_LE(work.streams_inflated, 1u);
    EXPECT_LE(work.bytes_inflated, inflate_budget(bytes.size()));
    EXPECT_LE(work.names, kMaxObjectStreamNames + 1);
    EXPECT_LE(work.bytes_examined, examine_budget(bytes.size()) + bytes.size());

    const auto path = dir / "names.pdf";
    testkit::write_file(path, bytes);
    auto doc = open_document_file(path, std::nullopt);
    ASSERT_TRUE(doc);
    auto info = document_info_of(**doc);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->page_count, 1u);
    EXPECT_EQ(info->pages[0].rotation_deg, 0);
  }
}

// The scan reads the open file at positions: a file cut short after opening reads short, and the
// summary takes the slow road, with nothing left behind (the leak checker runs this).
TEST_F(RotationScanOnOpen, FileCutShortBeforeTheScanReadsShort) {
  testkit::TempDir dir;
  const auto path = dir / "shrinks.pdf";
  testkit::write_file(path, object_stream_names_pdf(3, "<< /Rotate 0 >>"));
  auto doc = open_document_file(path, std::nullopt);
  ASSERT_TRUE(doc);
  ASSERT_EQ(::truncate(path.c_str(), 40), 0);
  auto info = document_info_of(**doc);  // whatever PDFium makes of the rest, the scan proves nothing
  if (info) {
    EXPECT_LE(info->page_count, 1u);
  }
}

}  // namespace
}  // namespace quorvan::core
