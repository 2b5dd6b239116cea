/*
 * Checks the reason and time that document_signatures_of lists for each signature field, null
 * where a field has none to give. Small PDFs built in memory pin down the edge cases, compared as
 * JSON text so that order and nulls count too. The corpus test then holds the same listing against
 * two outside tools: pdfsig for the number of fields and of unsigned ones, qpdf for the values,
 * matched by position.
 */
#include "pdf-core/reading/signatures.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/json/json_write.h"
#include "pdf-core/tests/reading_pdf.h"

namespace quorvan::core {
namespace {
using namespace reading_test;

class Signatures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
};

TEST_F(Signatures, EntriesReadTheirReasonAndTimeStrictly) {
  SimpleDoc d({""});
  const std::vector<std::string> fields = {
      "<< /FT /Sig /T (full) /V << /Type /Sig /Reason (Approved \\(twice\\)) /M (D:20240102030405+01'00') >> >>",
      "<< /FT /Sig /T (bare) /V << /Type /Sig >> >>",
      "<< /FT /Sig /T (unsigned) >>",  // a field not signed yet has an entry too, with neither
      "<< /FT /Tx /T (text) /V (not a signature) >>",
      "<< /FT /Sig /T (empty) /V << /Type /Sig /Reason () /M () >> >>",
      // A zero byte inside the time, an unpaired surrogate in the reason.
      "<< /FT /Sig /T (odd) /V << /Type /Sig /Reason <FEFFD800> /M (D:2024\\000Z) >> >>",
      "<< /FT /Sig /T (unicode) /V << /Type /Sig /Reason <FEFF04140430> /M <443A32303234> >> >>",
  };
  std::string refs;
  // Each field becomes an object of its own, and the references keep the order of the list, which
  // the expected entries follow.
  for (const auto& f : fields) refs += PdfBuilder::ref(d.b.add(f)) + " ";
  auto doc = open_bytes(d.build("/AcroForm << /Fields [" + refs + "] >>"));
  ASSERT_TRUE(doc);
  // Seven fields give six entries: the /Tx field is left out, while bare, unsigned and empty stay
  // as entries of nulls. The odd field loses both values rather than having them cut or repaired.
  // In the last one the UTF-16 reason and the hex-written time are decoded to plain text.
  EXPECT_EQ(json::to_text(document_signatures_of(*doc)),
            R"x([{"reason":"Approved (twice)","signedAt":"D:20240102030405+01'00'"},)x"
            R"x({"reason":null,"signedAt":null},{"reason":null,"signedAt":null},{"reason":null,"signedAt":null},)x"
            R"x({"reason":null,"signedAt":null},)x"
            R"x({"reason":"Да","signedAt":"D:2024"}])x");
}

// Signed fields that only a page's widgets reach, with no /AcroForm at all.
TEST_F(Signatures, WidgetsOutsideTheFormAreRead) {
  // The /ByteRange matters here: without a form, a signature value lacking that key is not listed,
  // even when the word stands in a string beside it, as in the third case.
  const std::string sig = "<< /Type /Sig /ByteRange [0 10 20 30] /Contents <00> /Reason (Ok) /M (D:2024) >>";
  struct Case {
    const char* name;
    std::vector<std::string> objects;  // numbered from 6, the page's /Annots [6 0 R 7 0 R ...] (the ones asked)
    // Objects past this count are reached through the widgets alone. With 2 annotations and four
    // objects, 6 and 7 are the widgets, 8 their parent field and 9 the signature.
    int annots;
    const char* listed;
  } cases[] = {
      {"a widget that is its field",
       {"<< /Subtype /Widget /FT /Sig /T (a) /V " + sig + " >>"},
       1,
       R"([{"reason":"Ok","signedAt":"D:2024"}])"},
      {"two widgets of one field, its value once",
       {"<< /Subtype /Widget /Parent 8 0 R >>", "<< /Subtype /Widget /Parent 8 0 R >>",
        "<< /FT /Sig /T (b) /V 9 0 R /Kids [6 0 R 7 0 R] >>", sig},
       2,
       R"([{"reason":"Ok","signedAt":"D:2024"}])"},
      {"a value without byte ranges",
       {"<< /Subtype /Widget /FT /Sig /V << /Type /Sig >> /Note (/ByteRange) >>"},
       1,
       "[]"},
      {"a text field", {"<< /Subtype /Widget /FT /Tx /V " + sig + " >>"}, 1, "[]"},
      {"a loop of parents without a type",
       {"<< /Subtype /Widget /Parent 7 0 R /V " + sig + " >>", "<< /Parent 6 0 R >>"},
       1,
       "[]"},
      {"not a widget", {"<< /Subtype /Text /FT /Sig /V " + sig + " >>"}, 1, "[]"},
  };
  for (const auto& c : cases) {
    std::string refs;
    for (int i = 0; i < c.annots; ++i) refs += std::to_string(6 + i) + " 0 R ";
    SimpleDoc d({""}, "", {"/Annots [" + refs + "]"});
    // The references above were written before these objects exist, so they have to be added first
    // and in order to get the numbers from 6 on.
    for (const auto& o : c.objects) d.b.add(o);
    auto doc = open_bytes(d.build());
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ(json::to_text(document_signatures_of(*doc)), c.listed) << c.name;
  }
}

TEST_F(Signatures, DocumentWithoutFormHasNone) {
  auto doc = open_bytes(SimpleDoc({""}).build());
  ASSERT_TRUE(doc);
  EXPECT_TRUE(document_signatures_of(*doc).empty());
}

// pdfsig's listing: how many signature fields it lists, and how many of them are not signed.
struct PdfsigCount {
  int listed = 0, not_signed = 0;
};
PdfsigCount pdfsig_count(const std::string& file) {
  // Only standard output is parsed, so a run that prints nothing there leaves both counts at 0.
  auto r = testkit::run_tool("pdfsig " + testkit::quote(testkit::corpus(file)) + " 2>/dev/null");
  PdfsigCount c;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    // The comparison adds 1 for a line that starts with the heading and 0 for others.
    c.listed += line.rfind("Signature #", 0) == 0;
    c.not_signed += line.find("is not signed") != std::string::npos;
  }
  return c;
}

// The /M and /Reason of each signed signature field's value, in field order, as qpdf decodes them.
std::vector<SignatureInfo> qpdf_signatures(const std::string& file) {
  std::vector<SignatureInfo> out;
  auto form = qpdf_json(file, "--json-key=acroform");
  auto objects = qpdf_json(file, "--json-key=qpdf");
  // An empty result on unreadable output does not hide a failure: the caller asks only when it has
  // entries, so its size check fails.
  if (form.is_discarded() || objects.is_discarded() || form.is_null()) return out;
  auto text = [](const nlohmann::json& v) -> std::optional<std::string> {
    // qpdf marks a text string with "u:", so "u:Ok" gives "Ok". A bare "u:" is an empty string and
    // counts as no value, as the reader under test treats it.
    if (!v.is_string() || v.get<std::string>().rfind("u:", 0) != 0 || v.get<std::string>().size() == 2) {
      return std::nullopt;
    }
    return v.get<std::string>().substr(2);
  };
  for (const auto& field : form["acroform"]["fields"]) {
    if (field["fieldtype"] != "/Sig") continue;
    if (!field["value"].is_string()) {
      // An unsigned field still takes a place, otherwise later entries would be compared with the
      // wrong field.
      out.emplace_back();
      continue;
    }
    // The field's value is a reference such as "9 0 R", and the object is stored under "obj:9 0 R"
    // in the second element of the "qpdf" array.
    const auto& sig = objects["qpdf"][1]["obj:" + field["value"].get<std::string>()]["value"];
    // The key is looked for first because indexing a constant JSON object by an absent key is
    // undefined.
    auto entry = [&](const char* key) { return sig.contains(key) ? text(sig[key]) : std::nullopt; };
    out.push_back({entry("/Reason"), entry("/M")});
  }
  return out;
}

TEST_F(Signatures, CorpusEntriesAgreeWithPdfsigAndQpdf) {
  if (!testkit::tool_available("pdfsig") || !testkit::tool_available("qpdf")) GTEST_SKIP() << "pdfsig or qpdf missing";
  int with_signatures = 0;
  for (const auto& file : openable_corpus()) {
    SCOPED_TRACE(file);
    auto doc = open_corpus(file);
    ASSERT_TRUE(doc);
    const auto ours = document_signatures_of(*doc);
    // The manifest holds pdfsig's counts (signed/unsigned/valid): files without any are not asked again.
    if (manifest_row(file)["signatures(pdfsig signed/unsigned/valid)"].rfind("0/0/", 0) == 0) {
      EXPECT_TRUE(ours.empty());
      continue;
    }
    const PdfsigCount tool = pdfsig_count(file);
    EXPECT_EQ(static_cast<int>(ours.size()), tool.listed);
    if (ours.empty()) continue;
    ++with_signatures;
    int without_time = 0;
    for (const auto& s : ours) without_time += !s.signed_at;
    // Counting missing times as unsigned fields holds as long as the signed fields in the corpus
    // carry an /M.
    EXPECT_EQ(without_time, tool.not_signed);
    const auto expected = qpdf_signatures(file);
    // This has to stop the test on a mismatch, since the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(ours.size(), expected.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_EQ(ours[i].reason, expected[i].reason) << i;
      EXPECT_EQ(ours[i].signed_at, expected[i].signed_at) << i;
    }
  }
  // Keeps the test from passing without having compared any signatures, and has to change when the
  // corpus gains or loses a file with signature fields.
  EXPECT_EQ(with_signatures, 4);
}

}  // namespace
}  // namespace quorvan::core
