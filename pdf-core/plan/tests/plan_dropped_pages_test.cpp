// A deleted page leaves nothing of its own in the saved file, whatever else the save does and whether the
// source packs its objects into streams or not: a reader of the raw bytes finds none of its text.

#include <gtest/gtest.h>

#include <sstream>

#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/tests/plan_test_support.h"

namespace quorvan::plan::test {
namespace {

// Two pages, each with a text of its own in its own content stream.
std::string two_pages() {
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 5 0 R /Resources << /Font << /F 7 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 6 0 R /Resources << /Font << /F 7 0 R >> >> >>",
      testkit::pdf_stream("BT /F 12 Tf 20 100 Td (KEPTPAGE) Tj ET"),
      testkit::pdf_stream("BT /F 12 Tf 20 100 Td (GONEPAGE) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  });
}

// Every object of the file, unreferenced ones too, with its streams inflated.
std::string every_object(const fs::path& pdf, const fs::path& dir) {
  const fs::path plain = dir / "every.pdf";
  testkit::run_tool("mutool clean -d " + testkit::quote(pdf) + " " + testkit::quote(plain));
  return testkit::read_file(plain);
}

TEST(DroppedPages, LeaveNothingOfTheirOwn) {
  testkit::use_dev_pdfium();
  for (const char* tool : {"qpdf", "mutool", "pdftotext"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  Session s;
  testkit::TempDir dir;
  const fs::path plain = dir / "plain.pdf", packed = dir / "packed.pdf";
  testkit::write_file(plain, two_pages());
  ASSERT_EQ(testkit::run_tool("qpdf --object-streams=generate " + testkit::quote(plain) + " " + testkit::quote(packed))
                .exit_code,
            0);
  const Annotation note{AnnotationKind::Note, 0, 0.5f, 0.5f, 0, 0, {255, 200, 0}, 1, "note", {}};
  struct Case {
    const char* name;
    std::uint16_t rotation;
    std::vector<Annotation> annotations;
  } cases[] = {
      {"deleted only", 0, {}},
      {"deleted, the other turned", 90, {}},
      {"deleted, a note on the other", 0, {note}},
  };
  for (const fs::path& src : {plain, packed}) {
    const auto id = s.open(src);
    for (const auto& c : cases) {
      SCOPED_TRACE(src.filename().string() + ": " + c.name);
      EditPlan plan;
      plan.pages = {page_of(id, 0, c.rotation)};
      plan.annotations = c.annotations;
      const fs::path out = dir / "out.pdf";
      auto r = s.apply(plan, out);
      ASSERT_TRUE(r) << core::core_error_display(r.error());
      EXPECT_TRUE(qpdf_check_ok(out));
      const std::string text = testkit::run_tool("pdftotext " + testkit::quote(out) + " -").out;
      EXPECT_NE(text.find("KEPTPAGE"), std::string::npos) << text;
      const std::string objects = every_object(out, dir.path());
      EXPECT_NE(objects.find("KEPTPAGE"), std::string::npos);
      EXPECT_EQ(objects.find("GONEPAGE"), std::string::npos);
    }
  }
}

// One part of a cut of the 2415-page manual: its outline holds the entries that lead into the part and their
// parents, its names the destinations in it, and mupdf finds nothing missing while drawing it.
TEST(DroppedPages, APartOfALargeFileKeepsOnlyWhatLeadsIntoIt) {
  testkit::use_dev_pdfium();
  for (const char* tool : {"qpdf", "mutool", "pdfinfo"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  Session s;
  testkit::TempDir dir;
  const fs::path manual = testkit::corpus("large-r-refman-2415p.pdf");
  const auto id = s.open(manual);
  EditPlan plan;
  for (std::uint32_t p = 100; p < 110; ++p) plan.pages.push_back(page_of(id, p));
  const fs::path out = dir / "part.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));
  EXPECT_NE(testkit::run_tool("pdfinfo " + testkit::quote(out)).out.find("Pages:           10\n"), std::string::npos);
  // Every entry leads into the part or holds one that does: mupdf lists each with its depth and target.
  std::istringstream outline(testkit::run_tool("mutool show " + testkit::quote(out) + " outline 2>/dev/null").out);
  std::vector<std::pair<std::size_t, std::string>> entries;  // depth, target
  for (std::string line; std::getline(outline, line);) {
    const std::size_t title = line.find('"');
    entries.emplace_back(title, line.substr(line.rfind('\t') + 1));
  }
  int leading = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& [depth, target] = entries[i];
    if (target == "(null)") {
      EXPECT_TRUE(i + 1 < entries.size() && entries[i + 1].first > depth) << i;
      continue;
    }
    ++leading;
    ASSERT_TRUE(target.starts_with("#page=")) << target;
    EXPECT_LE(std::atoi(target.c_str() + 6), 10) << target;
  }
  EXPECT_GT(leading, 0);
  EXPECT_LT(entries.size(), 20u);
  std::istringstream dests(testkit::run_tool("pdfinfo -dests " + testkit::quote(out) + " 2>/dev/null").out);
  int names = 0;
  for (std::string line; std::getline(dests, line);) {
    const int page = std::atoi(line.c_str());
    if (page == 0) continue;
    ++names;
    EXPECT_LE(page, 10) << line;
  }
  EXPECT_GT(names, 0);
  auto complaints = [&](const fs::path& pdf, const std::string& pages) {
    return testkit::run_tool("mutool draw -q -o /dev/null " + testkit::quote(pdf) + " " + pages +
                             " 2>&1 | grep -v 'ICC support'")
        .out;
  };
  EXPECT_EQ(complaints(out, "1-10"), complaints(manual, "101-110"));
}

}  // namespace
}  // namespace quorvan::plan::test
