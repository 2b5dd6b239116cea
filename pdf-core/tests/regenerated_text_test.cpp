// PDFium's writing of one object is cut out of its saved content and put where the object's marker stands:
// the other objects' painting gone, its colours left to the content where they are the ones read, and the
// resources it names carried across, a name the content holds for another object given another.

#include <gtest/gtest.h>

#include <string>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "pdf-core/editing/regenerated_text.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

using Handle = QPDFObjectHandle;
using K = ContentObject;

// PDFium's page: a rectangle, then two texts, each in a q .. Q of its own, in fonts /FXF1 (object 4) and
// /FXF2 (object 6).
std::string saved_page() {
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /FXF1 4 0 R /FXF2 6 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      testkit::pdf_stream("q 1 0 0 rg 0 0 50 50 re f Q\n"
                          "q 0 0 0 rg 0 0 0 RG BT 1 0 0 1 20 90 Tm /FXF1 14 Tf 0 Tr <6974A973> Tj ET Q\n"
                          "q 0 0 1 rg BT 1 0 0 1 20 40 Tm /FXF2 14 Tf (KEPT) Tj ET Q\n"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
  });
}

TEST(RegeneratedText, TheObjectsWritingTakesItsMarkersPlace) {
  const std::string saved = saved_page();
  const std::string content = "0 0 50 50 re f\nq\n" + regenerated_marker(7) + "\nQ\nBT /FXF1 9 Tf (OWN) Tj ET";
  struct Case {
    const char* name;
    RegeneratedObject object;
    std::vector<std::string> shown, gone;  // in the content written
  } cases[] = {
      {"colours as read: PDFium's go",
       {1, true, true},
       {"<6974A973> Tj", "/FXF1a1 14 Tf", "/FXF1 9 Tf (OWN) Tj"},
       {"0 0 0 rg", "0 0 0 RG", "(KEPT)", "1 0 0 rg", regenerated_marker(7)}},
      {"a new fill: PDFium's fill stays", {1, false, true}, {"0 0 0 rg", "<6974A973> Tj"}, {"0 0 0 RG", "(KEPT)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPDF out;
    read_qpdf(out, saved);
    auto page = QPDFPageDocumentHelper(out).getAllPages().at(0);
    // The content's own /FXF1 is another font than the one PDFium wrote the text in.
    Handle resources = Handle::parse("<< /Font << >> >>");
    resources.getKey("/Font").replaceKey("/FXF1", out.getObjectByID(6, 0));
    const RegeneratedObjects objects{{K::Path, K::Text, K::Text}, {{7, c.object}}};
    const std::string written = with_regenerated(content, page, objects, resources);
    for (const std::string& s : c.shown) EXPECT_NE(written.find(s), std::string::npos) << s << " in " << written;
    for (const std::string& s : c.gone) EXPECT_EQ(written.find(s), std::string::npos) << s << " in " << written;
    EXPECT_EQ(resources.getKey("/Font").getKey("/FXF1a1").getObjGen(), QPDFObjGen(4, 0));
    EXPECT_EQ(resources.getKey("/Font").getKey("/FXF1").getObjGen(), QPDFObjGen(6, 0));
  }
}

TEST(RegeneratedText, AnObjectThatCannotBePlacedThrows) {
  struct Case {
    const char* name;
    std::string content;
    RegeneratedObjects objects;
  } cases[] = {
      {"no marker", "BT /F1 9 Tf (OWN) Tj ET", {{K::Path, K::Text, K::Text}, {{0, {1}}}}},
      {"the marker twice",
       "\n" + regenerated_marker(0) + "\n\n" + regenerated_marker(0) + "\n",
       {{K::Path, K::Text, K::Text}, {{0, {1}}}}},
      {"objects the saved content does not draw",
       "\n" + regenerated_marker(0) + "\n",
       {{K::Text, K::Text}, {{0, {1}}}}},
      {"no such object", "\n" + regenerated_marker(0) + "\n", {{K::Path, K::Text, K::Text}, {{0, {3}}}}},
  };
  const std::string saved = saved_page();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPDF out;
    read_qpdf(out, saved);
    auto page = QPDFPageDocumentHelper(out).getAllPages().at(0);
    EXPECT_ANY_THROW(with_regenerated(c.content, page, c.objects, Handle::parse("<< >>")));
  }
}

}  // namespace
}  // namespace quorvan::core
