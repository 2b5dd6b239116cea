// Numbers and watermarks over every page of a many-page output, judged by qpdf, poppler and mupdf: the
// picture is one image the pages share, each page's own drawing stays as it was outside what was added.

#include <gtest/gtest.h>

#include <set>
#include <iterator>
#include <sstream>

#include "pdf-core/plan/tests/plan_test_support.h"

namespace quorvan::plan::test {
namespace {

constexpr std::uint32_t kPages = 50;

// A picture of coloured noise that deflate cannot shrink much, so that each copy of it shows in the size.
core::SignatureImage noise_picture(std::uint32_t w, std::uint32_t h) {
  core::SignatureImage img;
  img.width = w;
  img.height = h;
  std::uint32_t x = 12345;
  for (std::uint32_t i = 0; i < w * h; ++i) {
    x = x * 1103515245u + 12345u;
    const auto v = static_cast<std::uint8_t>(x >> 24);
    img.rgba.insert(img.rgba.end(),
                    {static_cast<std::uint8_t>(200 + v % 56), static_cast<std::uint8_t>(v % 40), 0, 255});
  }
  return img;
}

EditPlan pages_of(std::uint32_t doc, std::uint32_t count) {
  EditPlan plan;
  for (std::uint32_t i = 0; i < count; ++i) plan.pages.push_back(page_of(doc, i));
  return plan;
}

// The object numbers of the images (not their soft masks) `pdfimages -list` names, page by page.
std::map<int, std::set<int>> listed_images(const fs::path& pdf) {
  std::istringstream in(testkit::run_tool("pdfimages -list " + testkit::quote(pdf) + " 2>/dev/null").out);
  std::map<int, std::set<int>> out;
  std::string line;
  for (int row = 0; std::getline(in, line); ++row) {
    if (row < 2) continue;
    std::istringstream cells(line);
    std::vector<std::string> c{std::istream_iterator<std::string>(cells), {}};
    if (c.size() > 10 && c[2] == "image") out[std::stoi(c[0])].insert(std::stoi(c[10]));
  }
  return out;
}

// How many pixels differ by more than `tolerance` outside `skip` (fractions of the page, y from the bottom).
int differing_outside(const Ppm& a, const Ppm& b, const Area& skip, int tolerance = 24) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const float fx = (x + 0.5f) / a.width, fy = 1 - (y + 0.5f) / a.height;
      if (fx >= skip.x && fx <= skip.x + skip.width && fy >= skip.y && fy <= skip.y + skip.height) continue;
      const auto p = a.at(x, y), q = b.at(x, y);
      for (int k = 0; k < 3; ++k) {
        if (std::abs(p[k] - q[k]) > tolerance) {
          ++n;
          break;
        }
      }
    }
  }
  return n;
}

TEST(PageOverlays, AWatermarkOnEveryPageIsOnePictureThePagesShare) {
  testkit::TempDir dir;
  Session s;
  const std::uint32_t doc = s.open(testkit::corpus("large-r-refman-2415p.pdf"));
  s.library[0] = noise_picture(160, 100);

  const EditPlan plain = pages_of(doc, kPages);
  EditPlan marked = plain;
  // Upright, so that the area it covers is a plain box on the page.
  for (std::uint32_t i = 0; i < kPages; ++i) marked.stamps.push_back(Stamp{0, i, 0.3f, 0.4f, 0.4f, 0, 0.8f});
  ASSERT_TRUE(s.apply(plain, dir / "plain.pdf"));
  ASSERT_TRUE(s.apply(marked, dir / "marked.pdf"));

  ASSERT_TRUE(testkit::qpdf_check_ok(dir / "marked.pdf"));
  // The picture is some 40 KB of noise: fifty copies would be two megabytes.
  const auto grown = static_cast<std::int64_t>(fs::file_size(dir / "marked.pdf")) -
                     static_cast<std::int64_t>(fs::file_size(dir / "plain.pdf"));
  EXPECT_GT(grown, 20'000);
  EXPECT_LT(grown, 120'000);

  const auto images = listed_images(dir / "marked.pdf");
  ASSERT_EQ(images.size(), kPages);
  std::set<int> all;
  for (const auto& [page, objects] : images) {
    EXPECT_EQ(objects.size(), 1u) << "page " << page;
    all.insert(objects.begin(), objects.end());
  }
  EXPECT_EQ(all.size(), 1u) << "the pages name different image objects";

  // The stamp's box on a 612 x 792 page: 0.4 of the width wide, 100/160 of that high.
  const Area stamp{0.3f, 0.4f, 0.4f, 0.4f * 612 * 100 / 160 / 792};
  const Area around{stamp.x - 0.01f, stamp.y - 0.01f, stamp.width + 0.02f, stamp.height + 0.02f};
  const int box_pixels = static_cast<int>(stamp.width * 612 * stamp.height * 792);
  for (int page : {1, static_cast<int>(kPages)}) {
    for (const char* reader : {"poppler", "mupdf"}) {
      const bool poppler = std::string(reader) == "poppler";
      auto render = [&](const char* name) {
        const fs::path into = dir / (std::string(name) + "-renders");
        return poppler ? render_poppler(dir / name, page, into) : render_mupdf(dir / name, page, into);
      };
      fs::create_directories(dir / "plain.pdf-renders");
      fs::create_directories(dir / "marked.pdf-renders");
      const auto before = render("plain.pdf");
      const auto after = render("marked.pdf");
      ASSERT_TRUE(before && after) << reader << " page " << page;
      EXPECT_GT(pixels_near(*after, stamp, {228, 16, 0}, 60), box_pixels / 2) << reader << " page " << page;
      EXPECT_EQ(differing_outside(*before, *after, around), 0) << reader << " page " << page;
    }
  }
}

TEST(PageOverlays, NumbersOnEveryPageOfAManyPageFileWithACrop) {
  testkit::TempDir dir;
  Session s;
  const std::uint32_t doc = s.open(testkit::corpus("large-r-refman-2415p.pdf"));
  constexpr std::uint32_t kMany = 300;
  EditPlan cropped = pages_of(doc, kMany);
  cropped.crop = Crop{0.02f, 0.02f, 0.02f, 0.02f, false, 0, kMany - 1};
  EditPlan numbered = cropped;
  numbered.numbering = Numbering{NumberPlace::BottomCenter, "{n} / {всего}", 1, 0, kMany - 1, 10, 30, {0, 0, 0}};
  ASSERT_TRUE(s.apply(cropped, dir / "cropped.pdf"));
  ASSERT_TRUE(s.apply(numbered, dir / "numbered.pdf"));
  ASSERT_TRUE(testkit::qpdf_check_ok(dir / "numbered.pdf"));

  for (int page : {1, 2, 150, static_cast<int>(kMany)}) {
    const std::string label = std::to_string(page) + " / " + std::to_string(kMany);
    const std::string text = pdftotext_page(dir / "numbered.pdf", page);
    EXPECT_NE(text.find(label), std::string::npos) << "page " << page << ":\n" << text;
    // The page's own text is all still there, in its order, around the number.
    std::string own = pdftotext_page(dir / "numbered.pdf", page);
    own.erase(own.find(label), label.size());
    auto words = [](const std::string& t) {
      std::istringstream in(t);
      return std::vector<std::string>{std::istream_iterator<std::string>(in), {}};
    };
    EXPECT_EQ(words(own), words(pdftotext_page(dir / "cropped.pdf", page))) << "page " << page;
    const auto mutext = testkit::run_tool("mutool draw -q -F txt " + testkit::quote(dir / "numbered.pdf") + " " +
                                          std::to_string(page) + " 2>/dev/null")
                            .out;
    EXPECT_NE(mutext.find(label), std::string::npos) << "mupdf, page " << page << ":\n" << mutext;
  }
}

// The box `pdfinfo -box` gives a page's crop box, its four numbers as poppler reads them.
std::vector<float> crop_box_of(const fs::path& pdf, int page) {
  const std::string n = std::to_string(page);
  std::istringstream in(
      testkit::run_tool("pdfinfo -box -f " + n + " -l " + n + " " + testkit::quote(pdf) + " 2>/dev/null").out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("CropBox:") == std::string::npos) continue;
    std::istringstream cells(line.substr(line.find(':') + 1));
    return std::vector<float>{std::istream_iterator<float>(cells), {}};
  }
  return {};
}

// Over a whole file the crop, the numbers and a watermark go into an update of its pages after its own bytes,
// which every reader reads: the picture, one image, and the number on the first, a middle and the last page,
// each cropped, and nothing else of the page changed.
TEST(PageOverlays, AWholeFileCroppedNumberedAndStampedIsAnUpdateOfItsPages) {
  testkit::TempDir dir;
  Session s;
  const fs::path manual = testkit::corpus("large-r-refman-2415p.pdf");
  const std::uint32_t doc = s.open(manual);
  s.library[0] = noise_picture(160, 100);
  constexpr std::uint32_t kAll = 2415;
  EditPlan plain = pages_of(doc, kAll);
  plain.crop = Crop{0.05f, 0.05f, 0.05f, 0.05f, false, 0, kAll - 1};
  plain.numbering = Numbering{NumberPlace::BottomCenter, "{n} / {всего}", 1, 0, kAll - 1, 10, 20, {0, 0, 0}};
  EditPlan marked = plain;
  for (std::uint32_t i = 0; i < kAll; ++i) marked.stamps.push_back(Stamp{0, i, 0.3f, 0.4f, 0.4f, 0, 0.8f});
  for (const auto& [plan, name] : {std::pair{&plain, "plain.pdf"}, std::pair{&marked, "marked.pdf"}}) {
    SCOPED_TRACE(name);
    auto r = s.apply(*plan, dir / name);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_EQ(r->road, "overlay-update");
    EXPECT_EQ(r->warnings, std::vector<std::string>());
    ASSERT_TRUE(testkit::qpdf_check_ok(dir / name));
    // An update: the file's own bytes stand unchanged before it.
    const std::string source = testkit::read_file(manual), out = testkit::read_file(dir / name);
    ASSERT_GT(out.size(), source.size());
    EXPECT_EQ(out.compare(0, source.size(), source), 0);
  }

  const auto images = listed_images(dir / "marked.pdf");
  std::set<int> all;
  for (const auto& [page, objects] : images) all.insert(objects.begin(), objects.end());
  EXPECT_EQ(images.size(), kAll);
  EXPECT_EQ(all.size(), 1u) << "the pages name different image objects";

  // The stamp's box, in fractions of the cropped page as of the whole one.
  const Area stamp{0.3f, 0.4f, 0.4f, 0.4f * 612 * 100 / 160 / 792};
  const Area around{stamp.x - 0.01f, stamp.y - 0.01f, stamp.width + 0.02f, stamp.height + 0.02f};
  const int box_pixels = static_cast<int>(stamp.width * 612 * 0.9f * stamp.height * 792 * 0.9f);
  for (int page : {1, 1208, static_cast<int>(kAll)}) {
    SCOPED_TRACE(page);
    const std::string label = std::to_string(page) + " / " + std::to_string(kAll);
    EXPECT_NE(pdftotext_page(dir / "marked.pdf", page).find(label), std::string::npos);
    const auto mutext = testkit::run_tool("mutool draw -q -F txt " + testkit::quote(dir / "marked.pdf") + " " +
                                          std::to_string(page) + " 2>/dev/null")
                            .out;
    EXPECT_NE(mutext.find(label), std::string::npos) << mutext;
    const std::vector<float> box = crop_box_of(dir / "marked.pdf", page);
    ASSERT_EQ(box.size(), 4u);
    const float want[] = {30.6f, 39.6f, 581.4f, 752.4f};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], want[k], 0.01f) << k;
    for (const char* reader : {"poppler", "mupdf"}) {
      SCOPED_TRACE(reader);
      auto render = [&](const char* name) {
        const fs::path into = dir / (std::string(name) + "-renders");
        fs::create_directories(into);
        return std::string(reader) == "poppler" ? render_poppler(dir / name, page, into)
                                                : render_mupdf(dir / name, page, into);
      };
      const auto before = render("plain.pdf");
      const auto after = render("marked.pdf");
      ASSERT_TRUE(before && after);
      EXPECT_NEAR(after->width, 551, 1);
      EXPECT_NEAR(after->height, 713, 1);
      EXPECT_GT(pixels_near(*after, stamp, {228, 16, 0}, 60), box_pixels / 2);
      EXPECT_EQ(differing_outside(*before, *after, around), 0);
    }
  }
}

}  // namespace
}  // namespace quorvan::plan::test
