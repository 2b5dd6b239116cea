/*
 * Tests for turning a picture file into a one-picture PDF, for placing raw RGBA pixels on an open
 * document's page, and for the signature library. Pictures are built in memory, written into a
 * temporary folder, passed to the function under test, and then read back through outside
 * command-line tools whose pixels are compared with the input. Tests that need such a tool skip,
 * or stop early, when it is not installed. The placement tests share a small holder that opens a
 * generated PDF, keeps its id and returns its saved bytes.
 */
#include "apps/desktop/host/picture_import.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/desktop/host/file_store.h"
#include "apps/desktop/host/signature_commands.h"
#include "pdf-core/document/open.h"
#include "pdf-core/save/saved_bytes.h"
#include "tests/kit/testkit.h"

namespace quorvan::host {
namespace {

namespace fs = std::filesystem;
using testkit::TempDir;

// At 96 pixels per inch this is a page of 80 * 72 / 96 = 60 by 60 * 72 / 96 = 45 points, the size
// expected of pdfinfo below.
constexpr std::uint32_t kW = 80, kH = 60;

// Red changes at column 40 and green at row 30, so a mirrored or flipped result lands on the wrong
// colour. Blue rises by 3 per column up to 79 * 3 = 237, which still fits a byte. Alpha is 255
// throughout, so no blending with the page can alter the colours.
std::vector<std::uint8_t> opaque_picture() {
  std::vector<std::uint8_t> p;
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      p.push_back(x < 40 ? 220 : 20);
      p.push_back(y < 30 ? 40 : 200);
      p.push_back(static_cast<std::uint8_t>(x * 3));
      p.push_back(255);
    }
  return p;
}

// The pixels follow the ENDHDR line as raw bytes. The size is not checked here, so rgba must hold
// exactly w * h * 4 bytes.
fs::path write_pam(const fs::path& path, const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h) {
  std::string text = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                     "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  text.append(rgba.begin(), rgba.end());
  testkit::write_file(path, text);
  return path;
}

// A binary PPM ("P6\n<w> <h>\n255\n" then RGB pixels).
std::vector<std::uint8_t> read_ppm(const fs::path& path, std::uint32_t& w, std::uint32_t& h) {
  std::string ppm = testkit::read_file(path);
  std::size_t pos = 0;
  // Skips whitespace, then takes everything up to the next whitespace, leaving pos on that
  // delimiter. The calls below depend on this order: magic, width, height, maximum value.
  auto token = [&]() {
    while (pos < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
    std::size_t start = pos;
    while (pos < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
    return ppm.substr(start, pos - start);
  };
  EXPECT_EQ(token(), "P6") << path;
  w = static_cast<std::uint32_t>(std::stoul(token()));
  h = static_cast<std::uint32_t>(std::stoul(token()));
  token();
  // Exactly one whitespace byte ends the header. Skipping more would eat pixels, since a channel
  // value of 10 or 32 also counts as whitespace.
  ++pos;
  return {ppm.begin() + static_cast<std::ptrdiff_t>(pos), ppm.end()};
}

// Renders page 1 with poppler at 96 dpi (one pixel per picture pixel) as RGB.
std::vector<std::uint8_t> render_rgb(const fs::path& pdf, const TempDir& t, std::uint32_t& w, std::uint32_t& h) {
  // With -singlefile poppler adds no page number, so the result is always named render.ppm.
  auto r = testkit::run_tool("pdftoppm -r 96 -f 1 -l 1 -singlefile " + testkit::quote(pdf) + " " +
                             testkit::quote(t / "render"));
  EXPECT_EQ(r.exit_code, 0);
  return read_ppm(t / "render.ppm", w, h);
}

// The first picture of page 1 as poppler reads it from the file, without any drawing.
std::vector<std::uint8_t> stored_rgb(const fs::path& pdf, const TempDir& t, std::uint32_t& w, std::uint32_t& h) {
  // The same folder serves several pictures in a row. Without this removal, a run of pdfimages
  // that wrote no such file would leave the previous picture to be compared.
  fs::remove(t / "stored-000.ppm");
  auto r = testkit::run_tool("pdfimages -f 1 -l 1 " + testkit::quote(pdf) + " " + testkit::quote(t / "stored"));
  EXPECT_EQ(r.exit_code, 0);
  return read_ppm(t / "stored-000.ppm", w, h);
}

// The pictures folder lies two levels down and is not created here, so an import has to make it,
// and a test can tell from its absence that nothing was written. Its name is non-ASCII, which
// takes such paths through the import too.
ServiceFolders folders_in(const TempDir& t) {
  ServiceFolders f;
  f.roaming_app_dir = t / "roaming";
  f.temp_dir = t.path();
  f.pictures_dir = t / "local" / "картинки";
  return f;
}

// A multiple of 100 ns, so the rounding of the clock in file names leaves the number unchanged.
const std::chrono::system_clock::time_point kNow{std::chrono::nanoseconds(1700000000123456700)};

// A name is the stem, a dash and the time in nanoseconds. Just the last extension is dropped, a
// leading dot belongs to the stem, and a path without a usable file name gets the fallback word. A
// byte that is not valid UTF-8 becomes the three-byte replacement character.
TEST(PictureImport, OutputNames) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/scans/note.2024.JPG", "note.2024-1700000000123456700.pdf"},
      {"photo", "photo-1700000000123456700.pdf"},
      {"/a/.x", ".x-1700000000123456700.pdf"},
      {"/a/..x.png", "..x-1700000000123456700.pdf"},
      {"/a/..", "Картинка-1700000000123456700.pdf"},
      {"/a/noext.", "noext-1700000000123456700.pdf"},
      {"/a/", "Картинка-1700000000123456700.pdf"},
      {"/a/bad\xff.png", "bad\xEF\xBF\xBD-1700000000123456700.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_pdf_name(c.path, kNow), c.name) << c.path;
  // A time before 1970 counts as 0 instead of giving a negative number.
  EXPECT_EQ(picture_pdf_name("p.png", std::chrono::system_clock::time_point(std::chrono::seconds(-5))), "p-0.pdf");
  EXPECT_EQ(picture_pdf_name("p.png", std::chrono::system_clock::time_point(std::chrono::nanoseconds(1234567899))),
            "p-1234567800.pdf")
      << "the clock counts in steps of 100 ns";

  // The whole extension must match, in either letter case. A name that is nothing but ".heic" has
  // a stem and no extension, so it does not count.
  EXPECT_TRUE(has_heif_extension("/x/IMG_1.HEIF"));
  EXPECT_TRUE(has_heif_extension("a.heic"));
  EXPECT_FALSE(has_heif_extension("/x/.heic"));
  EXPECT_FALSE(has_heif_extension("a.heics"));
  EXPECT_FALSE(has_heif_extension("heic"));
}

TEST(PictureImport, EveryFormatBecomesAPageOfItsSize) {
  if (!testkit::tool_available("convert") || !testkit::tool_available("pdftoppm")) GTEST_SKIP();
  testkit::use_dev_pdfium();
  TempDir t;
  auto f = folders_in(t);
  const auto want = opaque_picture();
  // The source has four bytes per pixel, while the pictures read back have three, hence the
  // different index arithmetic in the loop below.
  auto want_px = [&](std::uint32_t x, std::uint32_t y, int ch) { return int(want[(y * kW + x) * 4 + ch]); };
  fs::path src = write_pam(t / "src.pam", want, kW, kH);
  struct Case {
    const char* out;
    // The largest allowed difference in one channel. Lossless formats get 2, while lossy or
    // palette formats need far more room.
    int tolerance;
  } cases[] = {{"a.png", 2},  {"a.jpg", 40},  {"a.gif", 48},  {"BMP3:a.bmp", 2},
               {"a.tiff", 2}, {"a.webp", 48}, {"a.heic", 48}, {"PNG:png-named.bmp", 2}};
  // A prefix such as "BMP3:" tells convert which format to write and is not part of the file name,
  // so it is cut off for name and put back in front of the full path for target. The last case
  // holds PNG data under a .bmp name, which passes only if the content decides the format.
  for (const auto& c : cases) {
    std::string out = c.out;
    std::string name = out.substr(out.find(':') == std::string::npos ? 0 : out.find(':') + 1);
    std::string target = out.find(':') == std::string::npos ? (t / name).string()
                                                            : out.substr(0, out.find(':') + 1) + (t / name).string();
    ASSERT_EQ(testkit::run_tool("convert " + testkit::quote(src) + " -quality 95 " + testkit::quote(target)).exit_code,
              0);
    auto pdf = image_to_pdf(f, t / name, [] { return kNow; });
    ASSERT_TRUE(pdf) << name << ": " << pdf.error().text;
    EXPECT_EQ(fs::path(*pdf).parent_path(), f.pictures_dir);
    EXPECT_EQ(fs::path(*pdf).filename().string(), fs::path(name).stem().string() + "-1700000000123456700.pdf");

    auto info = testkit::run_tool("pdfinfo " + testkit::quote(*pdf));
    EXPECT_NE(info.out.find("Page size:       60 x 45 pts"), std::string::npos) << name << info.out;
    // The page drawn: one pixel per picture pixel, the flat red and green fields in their colours
    // (the blue ramp moves by a resampling step, so only the stored picture is held to it).
    std::uint32_t rw = 0, rh = 0;
    auto rgb = render_rgb(*pdf, t, rw, rh);
    ASSERT_EQ(rw, kW) << name;
    ASSERT_EQ(rh, kH) << name;
    // The picture as stored in the file: every channel of every inner pixel.
    std::uint32_t sw = 0, sh = 0;
    auto stored = stored_rgb(*pdf, t, sw, sh);
    ASSERT_EQ(sw, kW) << name;
    ASSERT_EQ(sh, kH) << name;
    int worst_drawn = 0, worst_stored = 0;
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 0; x < kW; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          // Leaves out columns 37 to 43 and rows 27 to 33, around the changes at 40 and 30.
          if ((x > 36 && x < 44) || (y > 26 && y < 34)) continue;  // the colour edges of lossy coders
          const int want = want_px(x, y, ch);
          const std::size_t at = (y * kW + x) * 3 + static_cast<std::size_t>(ch);
          worst_stored = std::max(worst_stored, std::abs(int(stored[at]) - want));
          // Inner pixels only: the page edge may be resampled by half a pixel.
          if (ch < 2 && x >= 2 && y >= 2 && x + 2 < kW && y + 2 < kH) {
            worst_drawn = std::max(worst_drawn, std::abs(int(rgb[at]) - want));
          }
        }
    EXPECT_LE(worst_stored, c.tolerance) << name;
    EXPECT_LE(worst_drawn, c.tolerance) << name;
    // With the fixed clock, every source named "a" gives the same PDF name, so the file is cleared
    // before the next format is tried.
    fs::remove(*pdf);
  }
}

// Goes from a missing file through unreadable content to an output folder that cannot be made. The
// order matters: the check that no pictures folder exists must come before it is pointed
// elsewhere.
TEST(PictureImport, RefusalsCarryTheirTexts) {
  testkit::use_dev_pdfium();
  TempDir t;
  auto f = folders_in(t);
  auto none = image_to_pdf(f, t / "missing.png");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, core::ErrorKind::Io);

  testkit::write_file(t / "text.png", "not a picture at all");
  EXPECT_EQ(image_to_pdf(f, t / "text.png").error(),
            core::CoreError::malformed("картинка не разобрана: формат картинки не распознан"));
  // Same content as before, but the extension selects the HEIC text. The file named just ".heic"
  // below gets the general text, because it has no extension.
  testkit::write_file(t / "IMG_0001.HEIC", "not a picture at all");
  auto heic = image_to_pdf(f, t / "IMG_0001.HEIC");
  ASSERT_FALSE(heic);
  EXPECT_EQ(heic.error().text, kHeicNotReadText);
  EXPECT_NE(heic.error().text.find("libheif"), std::string::npos);
  testkit::write_file(t / ".heic", "not a picture at all");
  EXPECT_EQ(image_to_pdf(f, t / ".heic").error().text, "картинка не разобрана: формат картинки не распознан");

  // A PNG header promising 30000 x 30000 RGBA: refused by both decoders' limit.
  std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x75\x30\0\0\x75\x30\x08\x06\0\0\0", 29);
  png += std::string("\x9a\x1f\x6b\x6a", 4);
  testkit::write_file(t / "huge.png", png);
  EXPECT_EQ(image_to_pdf(f, t / "huge.png").error(),
            core::CoreError::malformed("картинка не разобрана: картинка слишком велика: ей нужно больше 512 МиБ"));
  EXPECT_FALSE(fs::exists(f.pictures_dir));

  // Returns instead of skipping, so that the checks already made still count as a passed test.
  if (!testkit::tool_available("convert")) return;
  write_pam(t / "src.pam", opaque_picture(), kW, kH);
  ASSERT_EQ(
      testkit::run_tool("convert " + testkit::quote(t / "src.pam") + " " + testkit::quote(t / "cut.png")).exit_code, 0);
  std::string whole = testkit::read_file(t / "cut.png");
  // Half of a real PNG keeps a valid start, so the format is recognised and the failure comes from
  // its decoder, as the "PNG: " in the text shows. The uncut bytes stay in whole for the last
  // case.
  testkit::write_file(t / "cut.png", whole.substr(0, whole.size() / 2));
  auto cut = image_to_pdf(f, t / "cut.png");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().text.starts_with("картинка не разобрана: PNG: ")) << cut.error().text;
  EXPECT_EQ(core::to_command_error(cut.error()).kind, 2);

  // The pictures folder cannot be made: Io, after the picture was read.
  testkit::write_file(t / "block", "x");
  f.pictures_dir = t / "block" / "картинки";
  testkit::write_file(t / "ok.png", whole);
  EXPECT_EQ(image_to_pdf(f, t / "ok.png").error().kind, core::ErrorKind::Io);
}

// Owns the state and one document opened from generated bytes. doc() looks the document up by id
// on every call, so the id must still be registered. saved() holds the PDFium lock until the bytes
// have been copied out.
struct OpenDoc {
  AppState state;
  std::uint32_t id = 0;
  explicit OpenDoc(const std::vector<testkit::TinyPage>& pages) {
    testkit::use_dev_pdfium();
    auto doc = core::open_document_bytes({testkit::tiny_pdf(pages), "t.pdf"});
    EXPECT_TRUE(doc) << doc.error().text;
    id = state.registry.insert(std::move(*doc));
  }
  core::OwnedDocument& doc() { return **state.registry.get(id); }
  std::string saved() {
    core::pdf::PdfiumLock lock;
    return *core::saved_bytes_of(doc(), lock);
  }
};

ImageInput red_picture(std::uint32_t w, std::uint32_t h) {
  ImageInput in{w, h, {}};
  for (std::uint32_t i = 0; i < w * h; ++i) in.rgba.data.insert(in.rgba.data.end(), {230, 10, 10, 255});
  return in;
}

// The cases share one document, so the edited flag must still be clear after each refusal. NAN is
// included because it compares false with everything, and a plain "less than or equal to zero"
// test would let it through. The data cases miss 2 * 2 * 4 = 16 bytes by one in either direction.
TEST(AddImage, ChecksComeFirstAndLeaveTheDocumentUnflagged) {
  OpenDoc d({testkit::TinyPage{}});
  struct Case {
    ImageInput image;
    float w, h;
    std::string text;
    int turn = 0;
  } cases[] = {
      {red_picture(2, 2), 10, 10, "поворот страницы должен быть кратен 90°", 45},
      {red_picture(2, 2), 0, 10, "размер картинки должен быть больше нуля"},
      {red_picture(2, 2), 10, -1, "размер картинки должен быть больше нуля"},
      {red_picture(2, 2), 10, NAN, "размер картинки должен быть больше нуля"},
      {ImageInput{0, 2, {}}, 10, 10, "пустая картинка"},
      {ImageInput{2, 2, Bytes{std::vector<std::uint8_t>(17, 0)}}, 10, 10,
       "картинка обещает 2×2 точек, а данных на 17 байт вместо 16"},
      {ImageInput{2, 2, Bytes{std::vector<std::uint8_t>(15, 0)}}, 10, 10,
       "картинка обещает 2×2 точек, а данных на 15 байт вместо 16"},
  };
  for (const auto& c : cases) {
    auto r = add_image(d.state, d.id, 0, c.image, 0, 0, c.w, c.h, c.turn);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), core::CoreError::malformed(c.text));
    EXPECT_FALSE(core::is_live_edited(d.doc())) << c.text;
  }
  // A closed document is named first, even with a bad size as well.
  EXPECT_EQ(add_image(d.state, 99, 0, red_picture(2, 2), 0, 0, 0, 0).error(),
            core::CoreError::malformed("документ 99 уже закрыт"));
  // A size product past 64 bits is refused after the flag, as corrupt.
  auto huge = add_image(d.state, d.id, 0, ImageInput{0xFFFFFFFFu, 0xFFFFFFFFu, Bytes{{1, 2, 3, 4}}}, 0, 0, 10, 10);
  EXPECT_EQ(huge.error(), core::CoreError::malformed("повреждённая картинка"));
  EXPECT_TRUE(core::is_live_edited(d.doc()));
}

TEST(AddImage, PlacesThePictureOnThePageAsShown) {
  if (!testkit::tool_available("pdftoppm")) GTEST_SKIP();
  testkit::TinyPage plain;
  plain.width = 200, plain.height = 100;
  plain.content = "0 0 1 rg 0 0 5 5 re f 0 0 1 rg 10 0 5 5 re f";  // two objects already
  testkit::TinyPage turned = plain;
  turned.rotate = 90;
  OpenDoc d({plain, turned});

  // The page is looked up after the document is flagged, so even this refusal leaves it marked as
  // edited.
  auto beyond = add_image(d.state, d.id, 7, red_picture(4, 2), 0, 0, 10, 10);
  EXPECT_EQ(beyond.error(), core::CoreError::no_such_page(7, 2));
  EXPECT_TRUE(core::is_live_edited(d.doc()));

  auto first = add_image(d.state, d.id, 0, red_picture(4, 2), 100, 50, 40, 20);
  ASSERT_TRUE(first) << first.error().text;
  // The answer is the index of the new object on its page: the two rectangles hold 0 and 1, so the
  // pictures get 2 and 3.
  EXPECT_EQ(*first, 2u);
  EXPECT_EQ(*add_image(d.state, d.id, 0, red_picture(4, 2), 0, 0, 1, 1), 3u);
  // On the turned page: 30 points from the shown left, 10 from the shown bottom, upright.
  ASSERT_TRUE(add_image(d.state, d.id, 1, red_picture(4, 2), 30, 10, 40, 20));

  TempDir t;
  testkit::write_file(t / "out.pdf", d.saved());
  for (int page : {1, 2}) {
    auto r = testkit::run_tool("pdftoppm -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                               " -singlefile " + testkit::quote(t / "out.pdf") + " " + testkit::quote(t / "p"));
    ASSERT_EQ(r.exit_code, 0);
    std::string ppm = testkit::read_file(t / "p.ppm");
    // Counts back from the end, so the header need not be parsed. Both pages have 20,000 pixels at
    // 72 dpi, whichever way they are turned.
    const std::size_t body = ppm.size() - 200 * 100 * 3;
    const std::uint32_t w = page == 1 ? 200 : 100;  // shown size
    // Takes points measured from the bottom left, one pixel per point. PPM rows run from the top
    // down, hence h - 1 - y.
    auto red = [&](std::uint32_t x, std::uint32_t y_from_bottom) {
      std::uint32_t h = page == 1 ? 100 : 200;
      std::size_t i = body + ((h - 1 - y_from_bottom) * w + x) * 3;
      return static_cast<unsigned char>(ppm[i]) > 200 && static_cast<unsigned char>(ppm[i + 1]) < 60;
    };
    if (page == 1) {
      // The picture covers 100 to 140 across and 50 to 70 up. The probes sit one or two points
      // inside these edges, and the ones below about as far outside.
      EXPECT_TRUE(red(101, 51) && red(138, 68));
      EXPECT_FALSE(red(98, 51) || red(141, 51) || red(101, 48) || red(101, 71));
    } else {
      // Shown 40 wide and 20 high from (30, 10): upright on the turned page.
      EXPECT_TRUE(red(31, 11) && red(68, 28));
      EXPECT_FALSE(red(28, 11) || red(71, 11) || red(31, 8) || red(31, 31));
    }
  }
}

// A picture red on its left half and blue on its right, w x h pixels.
ImageInput red_then_blue(std::uint32_t w, std::uint32_t h) {
  ImageInput in{w, h, {}};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool left = x < w / 2;
      in.rgba.data.insert(in.rgba.data.end(), {static_cast<std::uint8_t>(left ? 230 : 10), 10,
                                               static_cast<std::uint8_t>(left ? 10 : 230), 255});
    }
  return in;
}

// A picture placed on a page the save turns (the plan's turn over the page's own /Rotate) lies upright at
// its place on the page as the user sees it: poppler and mupdf find its red half left of its blue one.
TEST(AddImage, OnAPageTheSaveTurnsStandsUprightWhereItWasPut) {
  if (!testkit::tool_available("pdftoppm") || !testkit::tool_available("mutool")) GTEST_SKIP();
  for (int own : {0, 90}) {
    for (int turn : {90, 180, 270}) {
      SCOPED_TRACE(testing::Message() << "/Rotate " << own << ", turned " << turn);
      testkit::TinyPage sheet;
      sheet.width = 200, sheet.height = 100, sheet.rotate = own;
      // A new document for each combination, so no earlier picture or turn remains.
      OpenDoc d({sheet});
      // 40 x 20 points, 30 from the shown left and 10 from the shown bottom
      ASSERT_TRUE(add_image(d.state, d.id, 0, red_then_blue(4, 2), 30, 10, 40, 20, turn));
      TempDir t;
      testkit::write_file(t / "placed.pdf", d.saved());
      // The saved file does not yet carry the turn that add_image was told about. The plus sign
      // makes qpdf add it to the page's own rotation: 90 and +180 give 270.
      ASSERT_EQ(testkit::run_tool("qpdf " + testkit::quote(t / "placed.pdf") + " --rotate=+" + std::to_string(turn) +
                                  ":1 " + testkit::quote(t / "turned.pdf"))
                    .exit_code,
                0);
      // The sheet is 200 x 100 unturned. A sum of 0 + 90 shows it as 100 x 200, while 90 + 90 =
      // 180 shows it wide again.
      const bool wide = (own + turn) % 180 == 0;
      const std::uint32_t W = wide ? 200 : 100, H = wide ? 100 : 200;
      // Both tools write the same p.ppm, so it has to be read before the next one runs.
      for (const std::string& tool : {std::string("pdftoppm -r 72 -singlefile ") + testkit::quote(t / "turned.pdf") +
                                          " " + testkit::quote(t / "p"),
                                      std::string("mutool draw -q -r 72 -o ") + testkit::quote(t / "p.ppm") + " " +
                                          testkit::quote(t / "turned.pdf") + " 1"}) {
        SCOPED_TRACE(tool);
        ASSERT_EQ(testkit::run_tool(tool + " 2>/dev/null").exit_code, 0);
        std::uint32_t w = 0, h = 0;
        const std::vector<std::uint8_t> rgb = read_ppm(t / "p.ppm", w, h);
        ASSERT_EQ(w, W);
        ASSERT_EQ(h, H);
        auto at = [&](std::uint32_t x, std::uint32_t y_from_bottom) {
          const std::size_t i = (std::size_t{h - 1 - y_from_bottom} * w + x) * 3;
          return std::array<int, 3>{rgb[i], rgb[i + 1], rgb[i + 2]};
        };
        // The picture spans 30 to 70 across and 10 to 30 up, with its colours meeting at 50. So 40
        // is inside the red half, 60 inside the blue one, and 80 on bare page, where white sums to
        // 765.
        const auto left = at(40, 20), right = at(60, 20), outside = at(80, 20);
        EXPECT_GT(left[0], 180) << "red on the left";
        EXPECT_GT(right[2], 180) << "blue on the right";
        EXPECT_LT(right[0], 80);
        EXPECT_GT(outside[0] + outside[1] + outside[2], 700) << "nothing beyond its 40 points";
      }
    }
  }
}

TEST(SignatureCommands, IdsAndAnswer) {
  AppState state;
  std::vector<std::uint8_t> px(4 * 4, 0);
  px[3] = 255;  // one opaque pixel on a transparent 2x2
  auto a = add_signature(state, px, 2, 2);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->id, 0u);
  // The transparent margin is cut away, which turns 2 x 2 into 1 x 1. Coverage is 1.0 and not 0.25
  // because it is taken over what remains.
  EXPECT_EQ(json::to_text(*a), R"({"id":0,"width":1,"height":1,"inkCoverage":1.0,"rgba":[0,0,0,255]})");
  EXPECT_FALSE(add_signature(state, px, 0, 2));  // a failure uses up no id
  EXPECT_EQ(add_signature(state, px, 2, 2)->id, 1u);
  // Removal reports whether the id was present, so a second try and an unknown id both give false.
  // The signature with id 1 is the one left.
  EXPECT_TRUE(remove_signature(state, 0));
  EXPECT_FALSE(remove_signature(state, 0));
  EXPECT_FALSE(remove_signature(state, 7));
  EXPECT_EQ(state.signature_library.images.size(), 1u);
}

}  // namespace
}  // namespace quorvan::host
