/*
 * Compares document properties as document_meta_of reads them with what outside tools report, and
 * pins how they are written as JSON. Over the corpus each property must equal pdfinfo's line, with
 * qpdf standing in for strings that pdfinfo shows undecoded. Small PDFs built in memory then fix
 * the edge cases: trimming, absent entries, unreadable strings and the text of the version number.
 */
#include "pdf-core/document/meta.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "base/json/json_write.h"
#include "pdf-core/tests/reading_pdf.h"

namespace quorvan::core {
namespace {
using namespace reading_test;

class Meta : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
};

// Once a first non-blank is found a last one exists too, so the length cannot underflow: " ab "
// gives first 1, last 2, length 2.
std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// pdfinfo's "Key: value" lines.
std::map<std::string, std::string> pdfinfo(const std::string& file) {
  // The exit code is not looked at: a failed run leaves an empty map, which the caller asserts
  // against. Raw dates keep the "D:..." form that document_meta_of returns.
  auto r = testkit::run_tool("pdfinfo -rawdates -enc UTF-8 " + testkit::quote(testkit::corpus(file)) + " 2>/dev/null");
  std::map<std::string, std::string> out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    // Splitting at the first colon keeps later ones in the value, as in "CreationDate:
    // D:2024...".
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    out[line.substr(0, colon)] = trimmed(line.substr(colon + 1));
  }
  return out;
}

// The information dictionary as qpdf decodes it (text strings come as "u:" and the text).
std::map<std::string, std::string> qpdf_info(const std::string& file) {
  std::map<std::string, std::string> out;
  auto j = qpdf_json(file, "--json-key=qpdf");
  if (j.is_null() || j.is_discarded()) return out;
  auto& objects = j["qpdf"][1];
  // The lookup needs /Info to be an indirect reference: "7 0 R" leads to the key "obj:7 0 R".
  // Anything else gives an empty map.
  const auto& info_ref = objects["trailer"]["value"]["/Info"];
  if (!info_ref.is_string()) return out;
  for (const auto& [key, value] : objects["obj:" + info_ref.get<std::string>()]["value"].items()) {
    if (value.is_string() && value.get<std::string>().rfind("u:", 0) == 0) {
      // Dropping the slash turns "/Title" into "Title", the key pdfinfo uses.
      out[key.substr(1)] = trimmed(value.get<std::string>().substr(2));
    }
  }
  return out;
}

TEST_F(Meta, CorpusPropertiesAgreeWithPdfinfo) {
  if (!testkit::tool_available("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
  int files = 0, with_title = 0;
  for (const auto& file : openable_corpus()) {
    SCOPED_TRACE(file);
    auto doc = open_corpus(file);
    ASSERT_TRUE(doc);
    const DocumentMeta m = document_meta_of(*doc);
    auto info = pdfinfo(file);
    ASSERT_FALSE(info.empty());
    const std::pair<const char*, const std::string*> rows[] = {
        {"Title", &m.title},          {"Author", &m.author},    {"Subject", &m.subject},
        {"Keywords", &m.keywords},    {"Creator", &m.creator},  {"Producer", &m.producer},
        {"CreationDate", &m.created}, {"ModDate", &m.modified}, {"PDF version", &m.version}};
    std::map<std::string, std::string> decoded;
    for (const auto& [key, ours] : rows) {
      // A line pdfinfo did not print becomes an empty string here, which is what a missing
      // property must read as.
      std::string expected = info[key];
      // pdfinfo reads PDF 2.0 UTF-8 strings as PDFDocEncoding (their byte order mark shows as "ï»¿");
      // qpdf decodes them.
      if (expected.rfind("\xC3\xAF\xC2\xBB\xC2\xBF", 0) == 0) {
        if (decoded.empty()) decoded = qpdf_info(file);
        expected = decoded[key];
      }
      EXPECT_EQ(*ours, expected) << key;
    }
    ++files;
    with_title += !m.title.empty();
  }
  // These lower bounds stop the loop from passing on a corpus that is empty or has hardly any
  // titles.
  EXPECT_GT(files, 30);
  EXPECT_GT(with_title, 5);
}

TEST_F(Meta, VersionText) {
  // The number is tenths of a version, so 17 reads "1.7" and 100 reads "10.0". Zero, negative and
  // absent numbers give an empty text.
  const std::pair<std::optional<int>, const char*> cases[] = {
      {10, "1.0"}, {14, "1.4"},   {17, "1.7"}, {18, "1.8"}, {20, "2.0"},
      {9, "0.9"},  {100, "10.0"}, {0, ""},     {-3, ""},    {std::nullopt, ""}};
  for (const auto& [v, text] : cases) EXPECT_EQ(version_text(v), text) << v.value_or(-999);
}

TEST_F(Meta, EntriesAreTrimmedAndMissingOnesEmpty) {
  SimpleDoc d({""});
  // The doubled backslashes leave PDF escapes in the file, so the title's tab and newline appear
  // when the string is decoded.
  const int info = d.b.add(
      "<< /Title (  \\t Tabs and spaces \\n ) /Author (   ) /Subject <FEFF00A0004200A0> "
      "/Keywords <FEFFD800> /CreationDate (D:20240101120000Z) >>");
  auto doc = open_bytes(d.build("", "/Info " + PdfBuilder::ref(info), "1.4"));
  ASSERT_TRUE(doc);
  const DocumentMeta m = document_meta_of(*doc);
  EXPECT_EQ(m.title, "Tabs and spaces");
  EXPECT_EQ(m.author, "");    // blanks only
  EXPECT_EQ(m.subject, "B");  // no-break spaces are white space too
  EXPECT_EQ(m.keywords, "");  // an unpaired surrogate makes the whole entry unreadable
  EXPECT_EQ(m.created, "D:20240101120000Z");
  EXPECT_EQ(m.modified, "");
  EXPECT_EQ(m.version, "1.4");
}

TEST_F(Meta, WithoutInformationDictionaryEveryKeyIsPresent) {
  auto doc = open_bytes(SimpleDoc({""}).build("", "", "2.0"));
  ASSERT_TRUE(doc);
  // Comparing the written text, not parsed JSON, pins the order of the keys as well.
  EXPECT_EQ(json::to_text(document_meta_of(*doc)),
            R"({"title":"","author":"","subject":"","keywords":"","creator":"","producer":"","created":"",)"
            R"("modified":"","version":"2.0"})");
}

}  // namespace
}  // namespace quorvan::core
