// The stream that draws a page's added objects is cut out of PDFium's saved content and named apart from the
// page's own resources: a name the page's own content holds for another object is given another.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "pdf-core/editing/added_objects_write.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

using Handle = QPDFObjectHandle;

const std::string kOwn = "0 0 1 rg 0 0 50 50 re f BT /F1 12 Tf 10 10 Td (OWN) Tj ET";

// A page of `content` over the font /F1 (object 4) and the picture /Im1 (object 6).
std::string page_of(const std::string& content) {
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> /XObject << /Im1 6 0 R "
      ">> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      testkit::pdf_stream(content),
      testkit::pdf_stream(
          std::string(12, '\x7f'),
          "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8"),
  });
}

std::string data_of(Handle stream) {
  auto buffer = stream.getStreamData(qpdf_dl_all);
  return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

TEST(AddedObjectsWrite, TheAddedPartIsCutOutAndNamedApart) {
  using K = ContentObject;
  struct Case {
    const char* name;
    std::vector<K> kinds;
    std::size_t first;
    bool written;
  } cases[] = {
      {"a picture and a text added after a rectangle and a text", {K::Path, K::Text, K::Image, K::Text}, 2, true},
      {"objects the saved content does not draw", {K::Path, K::Text, K::Image}, 2, false},
  };
  const std::string saved_bytes =
      page_of(kOwn + "\nq 20 0 0 20 100 100 cm /Im1 Do Q BT /F1 12 Tf 1 0 0 1 60 60 Tm (NEW) Tj ET");
  const std::string source_bytes = page_of(kOwn);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPDF out, source;
    read_qpdf(out, saved_bytes);
    read_qpdf(source, source_bytes);
    auto saved_page = QPDFPageDocumentHelper(out).getAllPages().at(0);
    auto source_page = QPDFPageDocumentHelper(source).getAllPages().at(0);
    // The page's own /F1 is the source's font, another object than the one the added text is shown in.
    Handle resources = Handle::parse("<< /Font << >> >>");
    resources.getKey("/Font").replaceKey("/F1", out.copyForeignObject(source.getObjectByID(4, 0)));
    Handle own_font = resources.getKey("/Font").getKey("/F1");

    auto contents = contents_with_added(out, saved_page, source_page, kOwn, {c.kinds, c.first, true}, resources);
    ASSERT_EQ(contents.has_value(), c.written);
    if (!c.written) continue;
    auto streams = contents->getArrayAsVector();
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(data_of(streams[0]), "q\n");
    EXPECT_EQ(data_of(streams[1]), kOwn) << "the page's own stream as it was";
    EXPECT_EQ(data_of(streams[2]), "\nQ\n");
    const std::string part = data_of(streams[3]);
    EXPECT_EQ(part.find("(OWN)"), std::string::npos) << part;
    EXPECT_EQ(part.find(" re f"), std::string::npos) << part;
    EXPECT_NE(part.find("/Im1 Do"), std::string::npos) << part;
    EXPECT_NE(part.find("/F1a1 12 Tf"), std::string::npos) << part;
    EXPECT_NE(part.find("(NEW) Tj"), std::string::npos) << part;
    Handle fonts = resources.getKey("/Font");
    EXPECT_EQ(fonts.getKey("/F1").getObjGen(), own_font.getObjGen());
    EXPECT_EQ(fonts.getKey("/F1a1").getObjGen(), QPDFObjGen(4, 0));
    EXPECT_EQ(resources.getKey("/XObject").getKey("/Im1").getObjGen(), QPDFObjGen(6, 0));
  }
}

}  // namespace
}  // namespace quorvan::core
