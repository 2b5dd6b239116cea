// The catalog carried onto a composed file that was packed into object streams: the numbering of the new
// objects comes from the packed file's lone cross-reference stream when it has one, and from a whole read
// of its cross-reference otherwise; either way every reader finds the outline and the page labels. A carry
// that cannot run says why on the save's warnings; one with nothing to carry says nothing.

#include "pdf-core/save/catalog_carry.h"

#include <gtest/gtest.h>

#include "pdf-core/save/object_streams.h"
#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/save/qpdf_update.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

// Two pages, an outline entry for the second, and roman page labels.
std::string source_pdf() {
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R /PageLabels << /Nums [0 << /S /r >>] >> >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>",
      "<< /Title (Second) /Parent 5 0 R /Dest [4 0 R /Fit] >>",
  });
}

// `packed` with one more, empty, section after it: its last cross-reference stream has a /Prev.
std::string with_later_section(const std::string& packed) {
  QPDF q;
  read_qpdf(q, packed);
  return append_update(packed, q, {}).value_or(std::string());
}

TEST(CatalogCarryOntoPacked, EitherCrossReferenceRoadCarriesTheCatalog) {
  for (const char* tool : {"qpdf", "mutool", "pdftoppm"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  const std::string source = source_pdf();
  const auto packed = pack_object_streams(source);
  ASSERT_TRUE(packed);
  struct Case {
    const char* name;
    std::string composed;
  } cases[] = {
      {"one cross-reference stream", *packed},
      {"a later section", with_later_section(*packed)},
  };
  const CarrySource sources[] = {{source, std::nullopt}};
  const CarriedPage pages[] = {{0, 0}, {0, 1}};
  testkit::TempDir dir;
  for (const Case& c : cases) {
    ASSERT_FALSE(c.composed.empty()) << c.name;
    auto carried = carry_catalog(c.composed, sources, pages, source);
    ASSERT_TRUE(carried) << c.name;
    EXPECT_TRUE(carried->starts_with(c.composed)) << c.name;
    const auto out = dir / "out.pdf";
    testkit::write_file(out, *carried);
    const auto check = testkit::run_tool("qpdf --check " + testkit::quote(out) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << c.name << ": " << check.out;
    const std::string outline = testkit::run_tool("mutool show " + testkit::quote(out) + " outline 2>&1").out;
    EXPECT_NE(outline.find("\"Second\"\t#page=2"), std::string::npos) << c.name << ": " << outline;
    const std::string labels = testkit::run_tool("qpdf --json --json-key=pagelabels " + testkit::quote(out)).out;
    EXPECT_NE(labels.find("\"/S\": \"/r\""), std::string::npos) << c.name << ": " << labels;
    const auto drawn =
        testkit::run_tool("pdftoppm -r 10 " + testkit::quote(out) + " " + testkit::quote(dir / "p") + " 2>&1");
    EXPECT_EQ(drawn.exit_code, 0) << c.name;
    EXPECT_TRUE(drawn.out.empty()) << c.name << ": " << drawn.out;
  }
}

// The two-page source, composed as PDFium's import leaves it: its pages and nothing else.
std::string composed_pdf() {
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
  });
}

TEST(CatalogCarryWarnings, ACarryThatCannotRunSaysWhyAndOneWithNothingToCarrySaysNothing) {
  const std::string unreadable = "%PDF-1.7\nnothing of a PDF follows\n";
  const std::string outlined = source_pdf();
  const std::string plain = composed_pdf();
  const std::string composed = composed_pdf();
  const std::string prefix = std::string("Файл сохранён без шага «") + std::string(kCarryStep) + "»: ";
  struct Case {
    const char* name;
    std::string_view source;  // empty: the source cannot be read again
    std::string_view composed;
    bool warns;
    bool carries;
  } cases[] = {
      {"the composed file unreadable", outlined, unreadable, true, false},
      {"a source unreadable", unreadable, composed, true, false},
      {"a source that cannot be read again", {}, composed, true, false},
      {"nothing to carry", plain, composed, false, false},
      {"an outline carried", outlined, composed, false, true},
  };
  const CarriedPage pages[] = {{0, 0}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Once at once, once read ahead on the carry's worker.
    for (bool ahead : {false, true}) {
      SCOPED_TRACE(ahead ? "read ahead" : "at once");
      PassWarnings w;
      std::optional<std::string> carried;
      if (!ahead) {
        if (c.source.empty()) continue;  // a source the caller could not read is not given at once
        const CarrySource sources[] = {{c.source, std::nullopt}};
        carried = carry_catalog(c.composed, sources, pages, {}, &w);
      } else {
        const std::string_view source = c.source;
        std::vector<CarryRead> reads = {{[source]() -> std::optional<std::string_view> {
                                           if (source.empty()) return std::nullopt;
                                           return source;
                                         },
                                         std::nullopt}};
        CarryAhead carry(std::move(reads), {pages[0], pages[1]});
        carried = carry.carry(c.composed);
        carry.report(w);
      }
      EXPECT_EQ(carried.has_value(), c.carries);
      if (!c.warns) {
        EXPECT_EQ(w.texts, std::vector<std::string>());
        continue;
      }
      ASSERT_EQ(w.texts.size(), 1u);
      EXPECT_TRUE(w.texts[0].starts_with(prefix)) << w.texts[0];
      EXPECT_GT(w.texts[0].size(), prefix.size()) << w.texts[0];
    }
  }
}

}  // namespace
}  // namespace quorvan::core
