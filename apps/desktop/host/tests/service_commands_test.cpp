// The service commands through the dispatcher: the signature library, pictures, saved signatures,
// the diagnostic log and external links, with the application folders pointed at a temporary folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "apps/desktop/host/app_dirs.h"
#include "apps/desktop/host/dispatcher.h"
#include "apps/desktop/host/picture_import.h"
#include "apps/desktop/host/tests/dispatch_test.h"
#include "tests/kit/testkit.h"

namespace quorvan::host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testkit::TempDir;

// Prefix that the expected answers with code "malformed" carry, including those about pictures and
// signature keys, so malformed() below needs only the detail.
const std::string kMalformed = "файл повреждён или не является PDF: ";

// Runs each test with the application folders inside the fixture's temporary folder, so nothing
// touches the user's real data. A test that needs other folders installs a changed copy of dirs,
// and TearDown puts back the folders taken from the environment.
class ServiceCommands : public DispatchTest {
 protected:
  // Only tmp is created here. The cache and share folders are merely named, which lets the tests
  // see the commands create what they need beneath them.
  void SetUp() override {
    dirs.identifier = "app.quorvan.desktop";
    dirs.local_data = dir / "cache";
    dirs.roaming_data = dir / "share";
    dirs.temp = dir / "tmp";
    fs::create_directories(dirs.temp);
    install_app_dirs(dirs);
  }
  void TearDown() override {
    install_app_dirs(AppDirs::from_env("app.quorvan.desktop", process_env_reader(), fs::path()));
  }

  // Takes the arguments as raw text, so a test can send values with a wrong type or a missing key.
  // A refusal is a different kind of answer from an error: its body is plain text, not an object
  // with code and message. The check is EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  std::string refusal(std::string_view command, const std::string& args_text) {
    Answer a = dispatch(state, command, args_text);
    EXPECT_EQ(a.kind, Answer::Kind::Refusal) << command << " " << args_text << ": " << a.body;
    return a.body;
  }

  AppDirs dirs;
};

// Builds the whole expected error object, so comparing against it checks the code and the full
// message together.
json malformed(const std::string& detail) { return {{"code", "malformed"}, {"message", kMalformed + detail}}; }

// width x height pixels of one colour.
std::vector<std::uint8_t> filled(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px) {
  std::vector<std::uint8_t> out;
  // Appends one four-byte RGBA pixel per step, so the result is w * h * 4 bytes long; a 4 x 3
  // picture takes 48.
  for (std::uint32_t i = 0; i < w * h; ++i) out.insert(out.end(), px.begin(), px.end());
  return out;
}

// Follows one library through its life: ids 0 and 1 are given out, failures and refusals in
// between take none, and removing id 0 does not free it for the next picture.
TEST_F(ServiceCommands, SignatureLibraryAddsAndRemovesByIds) {
  // Transparent 4 x 3 with an opaque pixel at (1, 0) and a half-transparent one at (2, 1).
  std::vector<std::uint8_t> cut = filled(4, 3, {0, 0, 0, 0});
  const std::array<std::uint8_t, 4> a{10, 20, 30, 255}, b{40, 50, 60, 200};
  std::copy(a.begin(), a.end(), cut.begin() + 4 * 1);
  // Row 1 starts after 4 pixels and x is 2, so this is pixel 6, at byte offset 24.
  std::copy(b.begin(), b.end(), cut.begin() + 4 * (4 + 2));
  Answer first = call("add_signature", {{"width", 4}, {"height", 3}, {"rgba", cut}});
  ASSERT_EQ(first.kind, Answer::Kind::Json) << first.body;
  // The two visible pixels span x 1..2 and y 0..1, so the 4 x 3 picture is cut to 2 x 2. Two of
  // those four pixels are ink, hence 0.5, and both keep their own colours.
  EXPECT_EQ(first.body,
            R"({"id":0,"width":2,"height":2,"inkCoverage":0.5,"rgba":[10,20,30,255,0,0,0,0,0,0,0,0,40,50,60,200]})");

  // Failures store nothing and use up no id.
  struct Failure {
    const char* what;
    json args;
    json answer;
  } failures[] = {
      {"width 0", {{"width", 0}, {"height", 3}, {"rgba", cut}}, malformed("пустое изображение подписи")},
      {"short",
       {{"width", 4}, {"height", 4}, {"rgba", cut}},
       malformed("буфер изображения короче заявленного размера")},
      {"all transparent",
       {{"width", 2}, {"height", 2}, {"rgba", filled(2, 2, {255, 0, 0, 8})}},
       {{"code", "no_transparency"}, {"message", "изображение полностью прозрачное: подписи в нём нет"}}},
      {"white photo",
       {{"width", 20}, {"height", 20}, {"rgba", filled(20, 20, {255, 255, 255, 255})}},
       malformed("на снимке не найдено чернил: слишком светлый, пустой или не в фокусе")},
  };
  for (const auto& f : failures) EXPECT_EQ(error("add_signature", f.args), f.answer) << f.what;

  // A photo of a dark stroke on grey paper becomes ink of one colour on a transparent background.
  std::vector<std::uint8_t> photo = filled(60, 40, {200, 200, 190, 255});
  // The stroke covers x 10..49 and y 18..21, that is 40 x 4 pixels, which explains the lower bound
  // of 40 on the width below.
  for (std::uint32_t x = 10; x < 50; ++x)
    for (std::uint32_t y = 18; y < 22; ++y) {
      std::uint8_t* p = photo.data() + (y * 60 + x) * 4;
      p[0] = 30, p[1] = 30, p[2] = 40;
    }
  json ink = ok("add_signature", {{"width", 60}, {"height", 40}, {"rgba", photo}});
  // The id follows directly on 0, which proves that the four failures above did not advance the
  // counter.
  EXPECT_EQ(ink["id"], 1);
  EXPECT_LT(ink["width"].get<int>(), 60);
  EXPECT_GE(ink["width"].get<int>(), 40);
  EXPECT_LT(ink["height"].get<int>(), 40);
  const auto rgba = ink["rgba"].get<std::vector<int>>();
  ASSERT_EQ(rgba.size(), ink["width"].get<std::size_t>() * ink["height"].get<std::size_t>() * 4);
  int opaque = 0;
  // Every pixel has the one ink colour, even where it is transparent, so the shape of the stroke
  // lives in the alpha byte alone.
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    EXPECT_EQ((std::vector<int>{rgba[i], rgba[i + 1], rgba[i + 2]}), (std::vector<int>{16, 24, 48}));
    opaque += rgba[i + 3] > 128;
  }
  EXPECT_GT(opaque, 0);
  EXPECT_GT(ink["inkCoverage"].get<float>(), 0.0f);

  EXPECT_EQ(state.signature_library.images.size(), 2u);
  // The library must hold the same bytes as the answer showed; otherwise the user would place a
  // different picture from the one previewed.
  EXPECT_EQ(state.signature_library.find(1)->rgba, std::vector<std::uint8_t>(rgba.begin(), rgba.end()));
  // The answer tells whether something was removed, so repeating the call, or naming an unknown
  // id, gives false and not an error.
  EXPECT_EQ(call("remove_signature", {{"id", 0}}).body, "true");
  EXPECT_EQ(call("remove_signature", {{"id", 0}}).body, "false");
  EXPECT_EQ(call("remove_signature", {{"id", 99}}).body, "false");
  EXPECT_EQ(state.signature_library.images.size(), 1u);
  EXPECT_EQ(ok("add_signature", {{"width", 4}, {"height", 3}, {"rgba", cut}})["id"], 2) << "ids are not reused";

  // Arguments that cannot be read refuse the request before anything runs.
  EXPECT_EQ(refusal("add_signature", R"({"width":4,"height":3})"),
            "invalid args `rgba` for command `add_signature`: command add_signature missing required key rgba");
  // 256 is the first value that does not fit a byte. Only the start of the message is compared,
  // which leaves its ending free.
  EXPECT_TRUE(refusal("add_signature", R"({"width":4,"height":3,"rgba":[256]})")
                  .starts_with("invalid args `rgba` for command `add_signature`: invalid value: integer `256`"));
  EXPECT_TRUE(
      refusal("remove_signature", R"({"id":-1})").starts_with("invalid args `id` for command `remove_signature`"));
  // Three pictures were stored in all (ids 0, 1 and 2), so the refused requests did not move the
  // counter either.
  EXPECT_EQ(state.signature_library.next_id, 3u);
}

// Red pixels at (x, y) counted from the top of a render of the whole page.
bool red_at(const std::string& raw, std::uint32_t x, std::uint32_t y) {
  // The raw answer starts with the width, low byte first, and the pixels follow after 8 bytes. The
  // casts to unsigned char matter: where char is signed, a byte above 127 would otherwise turn
  // negative and spoil both the width and the colour comparisons.
  const std::uint32_t w = static_cast<unsigned char>(raw[0]) | (static_cast<unsigned char>(raw[1]) << 8);
  const std::size_t at = 8 + (std::size_t{y} * w + x) * 4;
  return static_cast<unsigned char>(raw[at]) > 200 && static_cast<unsigned char>(raw[at + 1]) < 60 &&
         static_cast<unsigned char>(raw[at + 2]) < 60;
}

// Adds pictures to an open page and checks them by rendering it, then goes through the errors and
// the refusals of the command.
TEST_F(ServiceCommands, AddImagePlacesAPictureOnTheOpenDocument) {
  testkit::TinyPage page;
  page.content = "0 0 1 rg 0 0 5 5 re f 0 0 1 rg 10 0 5 5 re f";  // two objects
  const fs::path file = dir / "two.pdf";
  testkit::write_file(file, testkit::tiny_pdf({page}));
  const std::uint32_t id = ok("open_document", {{"path", file.string()}})["docId"];
  // This render fills the page cache before the picture is added. Without it the later render
  // could not show whether add_image drops a stale page.
  ASSERT_EQ(call("render_page", {{"docId", id}, {"index", 0}, {"width", 612}}).kind, Answer::Kind::Raw);

  const auto red = filled(4, 2, {230, 10, 10, 255});
  const json image = {{"width", 4}, {"height", 2}, {"rgba", red}};
  // The page already has objects 0 and 1, so the first picture answers 2 and the next one 3.
  EXPECT_EQ(
      call("add_image",
           {{"docId", id}, {"pageIndex", 0}, {"image", image}, {"x", 100}, {"y", 100}, {"width", 50}, {"height", 20}})
          .body,
      "2");
  // The record may come as an array, and the numbers as floats.
  EXPECT_EQ(call("add_image", {{"docId", id},
                               {"pageIndex", 0},
                               {"image", json::array({4, 2, red})},
                               {"x", 300.5},
                               {"y", 0},
                               {"width", 1.5},
                               {"height", 1}})
                .body,
            "3");
  // The page cache was emptied: the next render shows the picture.
  Answer shown = call("render_page", {{"docId", id}, {"index", 0}, {"width", 612}});
  ASSERT_EQ(shown.kind, Answer::Kind::Raw);
  // Rendered 612 wide, the page has one pixel per point. The picture covers x 100..150 and y
  // 100..120 counted from the bottom, so (125, 110) is its centre, in row 682 from the top. The
  // next two points lie just left of it and just above it and must stay clear.
  EXPECT_TRUE(red_at(shown.body, 125, 792 - 110));
  EXPECT_FALSE(red_at(shown.body, 95, 792 - 110));
  EXPECT_FALSE(red_at(shown.body, 125, 792 - 125));

  // Position and height are fixed and valid, so a case fails only through the document, the page,
  // the picture or the width it passes.
  auto add = [&](std::uint32_t doc, std::uint32_t page_index, const json& img, float w) {
    return error(
        "add_image",
        {{"docId", doc}, {"pageIndex", page_index}, {"image", img}, {"x", 0}, {"y", 0}, {"width", w}, {"height", 10}});
  };
  // The width is zero here too, yet the answer names the document: the document is looked up
  // before the size is checked. The next line sends the same width with an open document and gets
  // the size error.
  EXPECT_EQ(add(99, 0, image, 0), malformed("документ 99 уже закрыт"));
  EXPECT_EQ(add(id, 0, image, 0), malformed("размер картинки должен быть больше нуля"));
  EXPECT_EQ(add(id, 0, {{"width", 0}, {"height", 2}, {"rgba", json::array()}}, 10), malformed("пустая картинка"));
  // 4 x 2 pixels need 32 bytes and this buffer has 33. Surplus bytes are an error for add_image,
  // so the length has to match exactly.
  std::vector<std::uint8_t> longer = red;
  longer.push_back(0);
  EXPECT_EQ(add(id, 0, {{"width", 4}, {"height", 2}, {"rgba", longer}}, 10),
            malformed("картинка обещает 4×2 точек, а данных на 33 байт вместо 32"));
  EXPECT_EQ(add(id, 5, image, 10),
            (json{{"code", "no_such_page"}, {"message", "страница 5 не существует (в документе 1)"}}));

  // The position and size are missing here as well, but the refusal names the picture, so image is
  // read before them.
  EXPECT_EQ(
      refusal("add_image", json{{"docId", id}, {"pageIndex", 0}, {"image", {{"width", 4}, {"height", 2}}}}.dump()),
      "invalid args `image` for command `add_image`: missing field `rgba`");
  EXPECT_EQ(
      refusal("add_image", json{{"docId", id}, {"pageIndex", 0}, {"image", "picture"}}.dump()),
      "invalid args `image` for command `add_image`: invalid type: string \"picture\", expected struct ImageInput");
  EXPECT_EQ(refusal("add_image",
                    json{{"docId", id}, {"pageIndex", 0}, {"image", image}, {"x", 0}, {"y", 0}, {"width", 1}}.dump()),
            "invalid args `height` for command `add_image`: command add_image missing required key height");
}

// A 24-bit BMP, rows stored bottom-up and padded to four bytes.
std::string bmp_of(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 3> rgb) {
  // A row takes w * 3 bytes rounded up to a multiple of four: 40 pixels give 120 and need no
  // padding, while 5 pixels would give 15 and be padded to 16.
  const std::uint32_t stride = (w * 3 + 3) / 4 * 4, data = stride * h;
  std::string b;
  auto u16 = [&](std::uint32_t v) { b += char(v & 255), b += char((v >> 8) & 255); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  b += "BM";
  // The pixels start at byte 54, after 14 bytes of file header and the 40-byte block written next.
  // The sizes in both headers must agree with data, or a strict decoder may reject the file.
  u32(54 + data), u32(0), u32(54);
  u32(40), u32(w), u32(h), u16(1), u16(24), u32(0), u32(data), u32(2835), u32(2835), u32(0), u32(0);
  for (std::uint32_t y = 0; y < h; ++y) {
    // BMP stores blue, green, red, so the RGB triple is written backwards. All rows are alike,
    // which is why the bottom-up order needs no handling here.
    for (std::uint32_t x = 0; x < w; ++x) b += char(rgb[2]), b += char(rgb[1]), b += char(rgb[0]);
    b.append(stride - w * 3, '\0');
  }
  return b;
}

// Converts a picture, opens the result through the dispatcher and checks page size and colour,
// then confirms that failures leave the folder empty.
TEST_F(ServiceCommands, ImageToPdfWritesAOnePagePdfIntoThePicturesFolder) {
  // The inner dot, the upper-case extension and the Cyrillic letters are deliberate: only ".BMP"
  // may be dropped, so the PDF's name has to begin with "скан.2024-".
  const fs::path picture = dir / "скан.2024.BMP";
  testkit::write_file(picture, bmp_of(40, 30, {230, 10, 10}));
  Answer a = call("image_to_pdf", {{"path", picture.string()}});
  ASSERT_EQ(a.kind, Answer::Kind::Json) << a.body;
  const fs::path pdf = json::parse(a.body).get<std::string>();
  const fs::path pictures = dir / "cache" / "app.quorvan.desktop" / "картинки";
  EXPECT_EQ(pdf.parent_path(), pictures);
  const std::string name = pdf.filename().string();
  EXPECT_TRUE(name.starts_with("скан.2024-")) << name;
  EXPECT_TRUE(name.ends_with("00.pdf")) << name;

  // The page is the picture at 0.75 point per pixel, drawn in its colour.
  json opened = ok("open_document", {{"path", pdf.string()}});
  EXPECT_EQ(opened["info"]["pageCount"], 1);
  // 40 pixels * 0.75 give 30 points and 30 pixels * 0.75 give 22.5.
  EXPECT_EQ(opened["info"]["pages"][0]["widthPt"], 30.0);
  EXPECT_EQ(opened["info"]["pages"][0]["heightPt"], 22.5);
  // Rendered 40 wide, the page has one pixel per picture pixel again, so (20, 15) is its middle.
  Answer drawn = call("render_page", {{"docId", opened["docId"]}, {"index", 0}, {"width", 40}});
  ASSERT_EQ(drawn.kind, Answer::Kind::Raw);
  EXPECT_TRUE(red_at(drawn.body, 20, 15));
  // A second opinion from a separate PDF reader, taken only where the tool is installed; the
  // checks above do not depend on it.
  if (testkit::tool_available("pdfinfo")) {
    const std::string info = testkit::run_tool("pdfinfo " + testkit::quote(pdf)).out;
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +1\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +30 x 22.5 pts"))) << info;
  }

  // Failures: the file cannot be read (also a folder or a pipe, refused without waiting), the
  // picture cannot be decoded; nothing is written then.
  fs::remove(pdf);
  EXPECT_EQ(error("image_to_pdf", {{"path", (dir / "none.png").string()}})["code"], "io");
  EXPECT_EQ(error("image_to_pdf", {{"path", dir.path().string()}})["code"], "io");
  const fs::path pipe = dir / "pipe.png";
  // Nobody writes to this pipe, so an ordinary blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(error("image_to_pdf", {{"path", pipe.string()}})["code"], "io");
  // The name says PNG but the content is text, so the answer must come from the bytes and not from
  // the extension.
  testkit::write_file(dir / "words.png", "no picture here");
  EXPECT_EQ(error("image_to_pdf", {{"path", (dir / "words.png").string()}}),
            malformed("картинка не разобрана: формат картинки не распознан"));
  EXPECT_TRUE(fs::is_empty(pictures));
  EXPECT_EQ(refusal("image_to_pdf", R"({"path":5})"),
            "invalid args `path` for command `image_to_pdf`: invalid type: integer `5`, expected a string");
}

// Uses one file for each of the two size limits, each a single byte over its limit.
TEST_F(ServiceCommands, OversizedPicturesAreRefusedBeforeTheyAreRead) {
  // Sparse files: judged by their first bytes and size, never read whole.
  struct Case {
    const char* name;
    std::string head;
    std::uint64_t size;
  } cases[] = {
      {"big.png", "\x89PNG\r\n\x1a\n", kKnownPictureFileLimit + 1},
      {"big.svg", "<svg xmlns='http://www.w3.org/2000/svg'>", kOtherPictureFileLimit + 1},
  };
  for (const auto& c : cases) {
    const fs::path p = dir / c.name;
    testkit::write_file(p, c.head);
    // Growing a file with truncate adds a hole that reads as zeros, so on file systems with sparse
    // files the test takes hardly any disk space.
    ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(c.size)), 0);
    EXPECT_EQ(error("image_to_pdf", {{"path", p.string()}}), malformed("файл картинки слишком велик: " + p.string()))
        << c.name;
  }
  // The folder may be missing or exist empty; both mean that no PDF was written.
  EXPECT_FALSE(fs::exists(dirs.pictures_dir()) && !fs::is_empty(dirs.pictures_dir()));
}

TEST_F(ServiceCommands, PathsWithANulAreRefusedNotCut) {
  // "<victim>\0<tail>" would name the victim at the system call.
  const fs::path victim = dir / "victim.pdf";
  // The victim is a valid PDF, so a command that cut the path at the NUL would succeed on it and
  // the test would notice.
  testkit::write_file(victim, testkit::tiny_pdf({testkit::TinyPage{}}));
  const std::string before = testkit::read_file(victim);
  const std::uint32_t doc = open(victim);
  ASSERT_NE(doc, 0u);
  // The NUL is added as a one-character string because a literal holding it would end there when
  // converted to std::string.
  const std::string cut = victim.string() + std::string(1, '\0') + ".other";
  // The plan itself is valid and refers to the open document, which leaves the path as the only
  // reason for apply_plan to fail.
  const json plan = {{"pages", json::array({json{{"source", doc}, {"pageIndex", 0}, {"rotationDeg", 0}}})}};
  struct Case {
    const char* command;
    json args;
  } cases[] = {
      {"open_document", {{"path", cut}}},
      {"image_to_pdf", {{"path", cut}}},
      {"load_font", {{"path", cut}}},
      {"apply_plan", {{"plan", plan}, {"path", cut}}},
  };
  for (const auto& c : cases) {
    json e = error(c.command, c.args);
    EXPECT_EQ(e["code"], "io") << c.command;
    EXPECT_TRUE(e["message"].get<std::string>().starts_with("не удалось открыть файл: Invalid argument")) << e;
  }
  // apply_plan writes to its path, so unchanged bytes show that the victim was not overwritten.
  EXPECT_EQ(testkit::read_file(victim), before);
}

// Saves, lists and deletes signatures, and tries keys that must not become file names.
TEST_F(ServiceCommands, SavedSignaturesStayInsideTheirFolder) {
  const fs::path app = dir / "share" / "app.quorvan.desktop";
  // Listing before anything was saved gives an empty list and creates the folder, as the next
  // check shows.
  EXPECT_EQ(call("list_saved_signatures", json::object()).body, "[]");
  EXPECT_TRUE(fs::is_directory(app / "signatures"));

  EXPECT_EQ(
      call("save_signature_file", {{"key", "k-1"}, {"name", "Моя"}, {"bytes", {137, 80, 78, 71}}, {"addedAt", 5}}).body,
      "null");
  // An empty name and an empty picture are accepted; only the key is restricted.
  EXPECT_EQ(call("save_signature_file", {{"key", "K_2"}, {"name", ""}, {"bytes", json::array()}, {"addedAt", 7}}).body,
            "null");
  // K_2 comes first both by the newer addedAt and by the byte order of the keys.
  EXPECT_EQ(
      call("list_saved_signatures", json::object()).body,
      R"([{"key":"K_2","name":"","bytes":[],"addedAt":7},{"key":"k-1","name":"Моя","bytes":[137,80,78,71],"addedAt":5}])");

  // Keys that would name a file elsewhere, or another file of the folder, are refused by both
  // commands, and nothing is written or removed.
  testkit::write_file(app / "diagnostic.log", "keep");
  // Covers path parts, separators of both kinds, a dot, a blank, the empty key, 65 characters, a
  // NUL and letters outside ASCII. The NUL key is built with an explicit length of 2, since
  // otherwise it would shrink to the valid key "k".
  for (const std::string& key :
       std::vector<std::string>{"../diagnostic", "..", ".", "a/b", "/etc/passwd", "k-1.png", "k-1\\x", "", " k",
                                std::string(65, 'k'), std::string("k\0", 2), "ключ"}) {
    EXPECT_EQ(error("save_signature_file", {{"key", key}, {"name", "x"}, {"bytes", {1}}, {"addedAt", 1}}),
              malformed("недопустимый ключ подписи"))
        << key;
    EXPECT_EQ(error("delete_signature_file", {{"key", key}}), malformed("недопустимый ключ подписи")) << key;
  }
  EXPECT_EQ(testkit::read_file(app / "diagnostic.log"), "keep");
  std::set<std::string> files;
  // Walks everything under share, so a file written by a refused key would show up wherever it
  // landed there. Each saved signature owns a .png and a .json of the same name.
  for (const auto& e : fs::recursive_directory_iterator(dir / "share"))
    files.insert(e.path().lexically_relative(dir / "share"));
  EXPECT_EQ(files, (std::set<std::string>{
                       "app.quorvan.desktop", "app.quorvan.desktop/diagnostic.log", "app.quorvan.desktop/signatures",
                       "app.quorvan.desktop/signatures/k-1.png", "app.quorvan.desktop/signatures/k-1.json",
                       "app.quorvan.desktop/signatures/K_2.png", "app.quorvan.desktop/signatures/K_2.json"}));

  EXPECT_EQ(call("delete_signature_file", {{"key", "k-1"}}).body, "null");
  EXPECT_EQ(call("delete_signature_file", {{"key", "k-1"}}).body, "null") << "a missing file is no error";
  EXPECT_EQ(ok("list_saved_signatures", json::object()).size(), 1u);

  EXPECT_TRUE(refusal("save_signature_file", R"({"key":"k","name":"n","bytes":[],"addedAt":-1})")
                  .starts_with("invalid args `addedAt` for command `save_signature_file`: "));
  EXPECT_TRUE(refusal("save_signature_file", R"({"key":"k","name":"n","bytes":[],"addedAt":1.5})")
                  .starts_with("invalid args `addedAt` for command `save_signature_file`: "));

  // Simulates a system where no data folder can be found. The key "k" used below is valid, so the
  // folder is the only thing left to complain about.
  AppDirs no_roaming = dirs;
  no_roaming.roaming_data.reset();
  install_app_dirs(no_roaming);
  EXPECT_EQ(error("list_saved_signatures", json::object()),
            malformed("не найден каталог данных приложения: не заданы ни XDG_DATA_HOME, ни HOME"));
  EXPECT_EQ(error("delete_signature_file", {{"key", "k"}}),
            malformed("не найден каталог данных приложения: не заданы ни XDG_DATA_HOME, ни HOME"));
}

TEST_F(ServiceCommands, DiagnosticLogTempPdfAndSelftestSwitch) {
  const fs::path log = dir / "share" / "app.quorvan.desktop" / "diagnostic.log";
  EXPECT_EQ(ok("write_diagnostic", {{"line", "версия 0.1.56"}}), log.string());
  EXPECT_EQ(ok("write_diagnostic", {{"line", ""}}), log.string());
  EXPECT_EQ(ok("write_diagnostic", {{"line", "две\nстроки"}}), log.string());
  // A line break inside the text is written as \x0a, so one call makes exactly one line in the log
  // and a message cannot pass for several entries. The empty text leaves an empty line.
  EXPECT_EQ(testkit::read_file(log), "версия 0.1.56\n\nдве\\x0aстроки\n");

  // Fixed names go to this user's own folder inside the temporary one, closed to others.
  const fs::path own = dir / "tmp" / ("quorvan-" + std::to_string(::geteuid()));
  const fs::path temp_pdf = own / "quorvan-selftest.pdf";
  EXPECT_EQ(ok("write_temp_pdf", {{"bytes", {37, 80, 68, 70}}}), temp_pdf.string());
  // The second write is shorter than the first, so any bytes left over from the first would show
  // in the comparison below.
  EXPECT_EQ(ok("write_temp_pdf", {{"bytes", {49}}}), temp_pdf.string());
  EXPECT_EQ(testkit::read_file(temp_pdf), "1");
  struct stat own_st {};
  // lstat does not follow links, so the mode checked is that of the entry itself and not of some
  // folder it points to.
  ASSERT_EQ(::lstat(own.c_str(), &own_st), 0);
  EXPECT_EQ(own_st.st_mode & 0777, 0700u);

  const char* before = std::getenv("QUORVAN_SELFTEST");
  // The value is copied before setenv runs, because the pointer from getenv may no longer be valid
  // afterwards.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("QUORVAN_SELFTEST", "", 1);
  // The variable is set but empty and still counts as on: its presence decides, not its value.
  EXPECT_EQ(call("selftest_enabled", json::object()).body, "true");
  ::unsetenv("QUORVAN_SELFTEST");
  EXPECT_EQ(call("selftest_enabled", json::object()).body, "false");
  // If the variable was not set at the start, the unsetenv above has already restored that state.
  if (saved) ::setenv("QUORVAN_SELFTEST", saved->c_str(), 1);

  AppDirs no_roaming = dirs;
  no_roaming.roaming_data.reset();
  install_app_dirs(no_roaming);
  EXPECT_EQ(error("write_diagnostic", {{"line", "x"}}),
            malformed("не найден каталог данных: не заданы ни XDG_DATA_HOME, ни HOME"));
  // The data folder is still missing here, yet the refusal is about the argument, so arguments are
  // read before the command looks for its folder.
  EXPECT_EQ(refusal("write_diagnostic", "{}"),
            "invalid args `line` for command `write_diagnostic`: command write_diagnostic missing required key line");
}

// Only refusals here: an accepted link would start the desktop's browser.
TEST_F(ServiceCommands, OpenExternalRefusesEveryOtherKindOfLink) {
  for (const std::string& url : std::vector<std::string>{"javascript:alert(1)", "file:///etc/passwd",
                                                         "/home/user/a.pdf", "http://", "mailto:", "ftp://example.org",
                                                         "quorvan://app/ipc/open_document", "  data:text/html,x  "}) {
    // The message quotes the link without the blanks around it, so "  data:text/html,x  " is
    // reported as "data:text/html,x".
    std::string trimmed = url;
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    EXPECT_EQ(error("open_external", {{"url", url}}),
              (json{{"code", "unsupported"}, {"message", "такие ссылки не открываются: " + trimmed}}))
        << url;
  }
  // The scheme is fine here, but the line break is not. This message does not repeat the link, so
  // the control character stays out of it.
  EXPECT_EQ(
      error("open_external", {{"url", "https://example.org/\n--new-window"}}),
      (json{{"code", "unsupported"}, {"message", "в ссылке есть управляющие знаки, такие ссылки не открываются"}}));
  EXPECT_EQ(refusal("open_external", R"({"url":null})"),
            "invalid args `url` for command `open_external`: invalid type: null, expected a string");
}

}  // namespace
}  // namespace quorvan::host
