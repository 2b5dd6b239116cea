// The document commands through the dispatcher: opening, describing, drawing and closing documents.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "apps/desktop/host/app_dirs.h"
#include "apps/desktop/host/dispatcher.h"
#include "apps/desktop/host/image_decode.h"
#include "apps/desktop/host/document_commands.h"
#include "apps/desktop/host/reply.h"
#include "tests/kit/testkit.h"

namespace quorvan::host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testkit::TempDir;

// gtest builds a new fixture object for each test, so every test starts with an empty registry.
// The tests lean on that: the first document they open gets id 1, and many requests spell out
// docId 1 as a literal.
class DocumentCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }

  Answer call(std::string_view command, const std::string& args) { return dispatch(state, command, args); }
  // A wrong kind is a non-fatal failure and gives a null json. The body is parsed just when the
  // kind is Json, because parsing raw pixels or refusal text would throw and hide the message
  // printed above.
  json ok(std::string_view command, const std::string& args) {
    Answer a = call(command, args);
    EXPECT_EQ(a.kind, Answer::Kind::Json) << command << " " << args << ": " << a.body;
    return a.kind == Answer::Kind::Json ? json::parse(a.body) : json();
  }
  // Accepts the Error kind alone. Rejected arguments come back as Answer::Kind::Refusal with plain
  // text, so a test of those must look at call's answer itself.
  json error(std::string_view command, const std::string& args) {
    Answer a = call(command, args);
    EXPECT_EQ(a.kind, Answer::Kind::Error) << command << " " << args << ": " << a.body;
    return a.kind == Answer::Kind::Error ? json::parse(a.body) : json();
  }
  // Gives 0 when opening failed; real ids start at 1, so 0 cannot be mistaken for a document.
  std::uint32_t open(const fs::path& p) {
    json o = ok("open_document", json{{"path", p.string()}}.dump());
    return o.is_object() ? o["docId"].get<std::uint32_t>() : 0;
  }
  fs::path file(const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    testkit::write_file(p, bytes);
    return p;
  }

  AppState state;
  TempDir dir;
};

// Builds the number from the highest byte down. The cast to unsigned char matters: 400 is stored
// as 90 01 00 00 in hex, and a signed 0x90 would be widened with ones and spoil the upper bits.
// Here v goes 0, 0, 1, 0x190.
std::uint32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

TEST_F(DocumentCommands, OpenRefusesWhatIsNoPdfWithTheEngineTexts) {
  const std::string malformed = "файл повреждён или не является PDF: ";
  // The five signature characters must lie wholly within the first 1024 bytes. After 1019 spaces
  // they end exactly at byte 1024 and count as found; after 1020 the dash is byte 1025 and the
  // signature is missed.
  std::string at1019 = std::string(1019, ' ') + "%PDF-";
  std::string at1020 = std::string(1020, ' ') + "%PDF-";
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"empty", "", malformed + "файл пустой"},
      {"three bytes", "%PD", malformed + "не найдена сигнатура %PDF- в начале файла"},
      {"signature partly past 1024", at1020, malformed + "не найдена сигнатура %PDF- в начале файла"},
      {"signature wholly inside, then garbage", at1019, malformed + "PDFium не смог разобрать структуру документа"},
  };
  // Each case rewrites the same x.pdf. That works because a refused document is not registered,
  // which the registry size confirms below.
  for (const auto& c : cases) {
    json e = error("open_document", json{{"path", file("x.pdf", c.bytes).string()}}.dump());
    EXPECT_EQ(e, (json{{"code", "malformed"}, {"message", c.message}})) << c.what;
  }
  json missing = error("open_document", json{{"path", (dir / "none.pdf").string()}}.dump());
  EXPECT_EQ(missing["code"], "io");
  // rfind from position 0 can match only at the start, so this is a prefix test; whatever follows
  // the system's error text is left open.
  EXPECT_EQ(missing["message"].get<std::string>().rfind("не удалось открыть файл: No such file", 0), 0u)
      << missing["message"];
  EXPECT_EQ(state.registry.size(), 0u);
  // Failures use up no id.
  EXPECT_EQ(open(testkit::corpus("text-latex-4pages.pdf")), 1u);

  // Without a password argument a locked file gets a code of its own, so a caller can tell it from
  // a damaged one.
  json locked =
      error("open_document", json{{"path", testkit::corpus("enc-rc4-user-openpassword.pdf").string()}}.dump());
  EXPECT_EQ(locked, (json{{"code", "password_required"}, {"message", "документ защищён паролем"}}));
}

// The page warns before a merge drops a file's protection: the answer says a file is encrypted, whether it
// opened with a password or, under an owner password alone, without one.
TEST_F(DocumentCommands, OpenSaysWhetherTheFileIsEncrypted) {
  // The password is optional so that the key can be left out of the request altogether, which is
  // not the same request as one with an empty password.
  struct Case {
    const char* file;
    std::optional<std::string> password;
    bool encrypted;
  } cases[] = {
      {"enc-owner-only-aes256.pdf", std::nullopt, true},
      {"enc-aes256-user-view.pdf", "view", true},
      {"enc-rc4-user-openpassword.pdf", "openpassword", true},
      {"text-latex-4pages.pdf", std::nullopt, false},
  };
  for (const Case& c : cases) {
    // Puts the file name into every failure below, including those raised inside ok.
    SCOPED_TRACE(c.file);
    json args{{"path", testkit::corpus(c.file).string()}};
    if (c.password) args["password"] = *c.password;
    const json o = ok("open_document", args.dump());
    ASSERT_TRUE(o.is_object());
    if (c.encrypted) {
      EXPECT_EQ(o["info"]["encrypted"], true);
    } else {
      // For a plain file the key is absent, not false; the exact text compared in the next test
      // has no such key either.
      EXPECT_FALSE(o["info"].contains("encrypted")) << o["info"].dump();
    }
  }
}

// Compares the answer as text, because nlohmann::json sorts object keys by default and a parsed
// comparison would not notice a changed order or 595.0 turned into 595.
TEST_F(DocumentCommands, OpenAnswersTheDocumentInfoInItsOwnKeyOrder) {
  Answer a = call("open_blank", "{}");
  ASSERT_EQ(a.kind, Answer::Kind::Json) << a.body;
  // The size of the blank file is asked from the registered document, so the expected text does
  // not depend on how many bytes the engine writes.
  const std::string blank_len = std::to_string(core::byte_len_of(*state.registry.get(1).value()));
  EXPECT_EQ(a.body, R"({"docId":1,"info":{"label":"Новый.pdf","byteLen":)" + blank_len +
                        R"(,"pageCount":1,"pages":[{"index":0,"widthPt":595.0,"heightPt":842.0,"rotationDeg":0}]}})");

  // A size counts only when both sides are given: with height missing or null the page is 595 x
  // 842 whatever the width. Given sides are held between 3 and 14400 points, so 100000 x 1 becomes
  // 14400 x 3.
  struct Size {
    std::string args;
    float w, h;
  } sizes[] = {{R"({"width":100})", 595, 842},
               {R"({"width":100000,"height":1})", 14400, 3},
               {R"({"width":200.5,"height":null})", 595, 842},
               {R"({"width":200.5,"height":300})", 200.5f, 300}};
  for (const auto& s : sizes) {
    json o = ok("open_blank", s.args);
    EXPECT_EQ(o["info"]["pages"][0]["widthPt"].get<float>(), s.w) << s.args;
    EXPECT_EQ(o["info"]["pages"][0]["heightPt"].get<float>(), s.h) << s.args;
  }

  // Labels are file names as text; bytes that are not UTF-8 become U+FFFD.
  fs::path odd = dir / "bad\xff.pdf";
  // A Linux file name may hold the byte 0xff, but a JSON request may not, since dump throws on
  // invalid UTF-8. That is why open_file is called directly here, past the dispatcher.
  fs::copy_file(testkit::corpus("rotate-20p-mixed.pdf"), odd);
  auto direct = open_file(state, odd, std::nullopt);
  ASSERT_TRUE(direct);
  // The leading :: is needed because plain json means nlohmann's class in this file, while to_text
  // lives in the project's own json namespace.
  EXPECT_EQ(json::parse(::quorvan::json::to_text(*direct))["info"]["label"], "bad\uFFFD.pdf");
  EXPECT_EQ(direct->info.page_count, 20u);
}

// Closing an unknown id or closing twice is a normal answer, false, not an error.
TEST_F(DocumentCommands, CloseAnswersWhetherTheIdWasOpen) {
  const fs::path p = testkit::corpus("text-libreoffice-1page-truetype.pdf");
  // Opening one path twice gives two independent documents. The declarators are evaluated left to
  // right, so a gets id 1 and b id 2.
  const std::uint32_t a = open(p), b = open(p);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(call("close_document", R"({"docId":99})").body, "false");
  EXPECT_EQ(call("close_document", R"({"docId":1})").body, "true");
  EXPECT_EQ(call("close_document", R"({"docId":1})").body, "false");
  // The other document of the same file still reads.
  EXPECT_EQ(call("render_page", R"({"docId":2,"index":0,"width":50})").kind, Answer::Kind::Raw);
  EXPECT_EQ(error("render_page", R"({"docId":1,"index":0,"width":50})"),
            (json{{"code", "malformed"}, {"message", "файл повреждён или не является PDF: документ 1 уже закрыт"}}));
  EXPECT_EQ(open(p), 3u) << "ids are not reused";
}

TEST_F(DocumentCommands, RendersAnswerTheBitmapWithItsHeader) {
  testkit::TinyPage small;
  small.width = 200, small.height = 100;
  // Blue covers the whole 200 x 100 page, so any pixel inside it has a known colour.
  small.content = "0 0 1 rg 0 0 200 100 re f";
  testkit::TinyPage tall;
  tall.width = 3, tall.height = 14400;
  const std::uint32_t id = open(file("two.pdf", testkit::tiny_pdf({small, tall})));

  Answer a = call("render_page", R"({"docId":1,"index":0,"width":400})");
  ASSERT_EQ(a.kind, Answer::Kind::Raw) << a.body;
  // The answer starts with width and height as little-endian 32-bit numbers, and the pixels follow
  // from byte 8. Width 400 doubles the 200 x 100 page, so the height is 200 and the pixels take
  // 400 * 200 * 4 = 320000 bytes.
  EXPECT_EQ(le32(a.body, 0), 400u);
  EXPECT_EQ(le32(a.body, 4), 200u);
  // Fatal on purpose: substr throws when its start lies past the end of a short body.
  ASSERT_EQ(a.body.size(), 8u + 320000u);
  // The length is given because the expected bytes begin with zeros, where a plain C string would
  // end.
  EXPECT_EQ(a.body.substr(8, 4), std::string("\x00\x00\xff\xff", 4)) << "red, green, blue, alpha";

  // The width asked for is held between 1 and 16384 instead of being refused.
  struct Width {
    std::uint32_t asked, made;
  } widths[] = {{0, 1}, {1, 1}, {20000, 16384}};
  for (const auto& w : widths) {
    Answer r = call("render_page", "{\"docId\":1,\"index\":0,\"width\":" + std::to_string(w.asked) + "}");
    ASSERT_EQ(r.kind, Answer::Kind::Raw) << w.asked;
    EXPECT_EQ(le32(r.body, 0), w.made) << w.asked;
    // The height is read from the answer, as its rounding is not the point here; the product is
    // widened to 64 bits before multiplying so it cannot wrap.
    EXPECT_EQ(r.body.size(), 8u + std::uint64_t{le32(r.body, 0)} * le32(r.body, 4) * 4) << w.asked;
  }

  // x = -10: the first ten columns lie left of the page, white; the eleventh is the page's blue.
  Answer region = call("render_region", R"({"docId":1,"index":0,"fullWidth":200,"x":-10,"y":0,"width":20,"height":2})");
  // fullWidth equals the page width in points, so one pixel is one point and column 10 of the
  // region is x = 0 of the page.
  ASSERT_EQ(region.kind, Answer::Kind::Raw) << region.body;
  EXPECT_EQ(le32(region.body, 0), 20u);
  EXPECT_EQ(le32(region.body, 4), 2u);
  for (int col = 0; col < 10; ++col) EXPECT_EQ(region.body.substr(8 + 4 * col, 4), "\xff\xff\xff\xff") << col;
  EXPECT_EQ(region.body.substr(8 + 4 * 10, 4), std::string("\x00\x00\xff\xff", 4));

  // A page 3 x 14400 points drawn 16384 wide would be 78 million rows: refused before any bitmap.
  json huge = error("render_page", R"({"docId":1,"index":1,"width":16384})");
  // Page 1 exists, so the failure must come from the size; the exact code is left open.
  EXPECT_NE(huge["code"], "no_such_page");
  // Page indexes start at 0, so in a document of two pages index 2 is the first one missing. The
  // second number in the message is the page count.
  EXPECT_EQ(error("render_page", R"({"docId":1,"index":2,"width":10})"),
            (json{{"code", "no_such_page"}, {"message", "страница 2 не существует (в документе 2)"}}));
  (void)id;
}

TEST_F(DocumentCommands, RegionAsPngHoldsTheRawPixels) {
  testkit::TinyPage page;
  page.width = 200, page.height = 100;
  // At fullWidth 400 a point is two pixels. The region spans x -8 to 212 and y 60 to 190, so it
  // holds eight columns left of the page, the whole red box (y 80 to 160) and the upper half of
  // the blue corner square (y 180 to 200).
  page.content = "1 0 0 rg 20 20 60 40 re f 0 0 1 rg 0 0 10 10 re f";
  open(file("one.pdf", testkit::tiny_pdf({page})));
  // Left without braces so that each call can add its own png key to the same region.
  const std::string region = R"("docId":1,"index":0,"fullWidth":400,"x":-8,"y":60,"width":220,"height":130)";
  Answer raw = call("render_region", "{" + region + "}");
  Answer png = call("render_region", "{" + region + R"(,"png":true})");
  ASSERT_EQ(raw.kind, Answer::Kind::Raw) << raw.body;
  ASSERT_EQ(png.kind, Answer::Kind::Raw) << png.body;
  // The raw answer is 8 + 220 * 130 * 4 = 114408 bytes, so the PNG must stay below 11440.
  EXPECT_LT(png.body.size(), raw.body.size() / 10) << "a flat page compresses";
  auto decoded = decode_picture({reinterpret_cast<const std::uint8_t*>(png.body.data()), png.body.size()});
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width, 220u);
  EXPECT_EQ(decoded->height, 130u);
  // The PNG answer has no 8-byte header in front, so the raw one is skipped before comparing;
  // alpha is compared too.
  EXPECT_EQ(std::string(decoded->rgba.begin(), decoded->rgba.end()), raw.body.substr(8));
  // png false is the raw answer; a region off the page still fails as before.
  EXPECT_EQ(call("render_region", "{" + region + R"(,"png":false})").body, raw.body);
  EXPECT_EQ(error("render_region",
                  R"({"docId":1,"index":3,"fullWidth":10,"x":0,"y":0,"width":1,"height":1,"png":true})")["code"],
            "no_such_page");
}

TEST_F(DocumentCommands, PendingFilesAreTakenOnce) {
  state.pending_files.paths = {"/a.pdf", "/b.pdf"};
  EXPECT_EQ(call("take_pending_files", "{}").body, R"(["/a.pdf","/b.pdf"])");
  // The first call emptied the list. A command without arguments accepts null as well as an empty
  // object.
  EXPECT_EQ(call("take_pending_files", "null").body, "[]");
}

TEST_F(DocumentCommands, SampleReplacesItsFileWithoutFollowingLinks) {
  AppDirs dirs;
  dirs.temp = dir.path();
  // The directories are installed outside this fixture's state, so the last line of the test puts
  // back those from the environment for the tests that follow.
  install_app_dirs(dirs);
  const fs::path own = dirs.private_temp();
  fs::create_directory(own);
  const fs::path sample = own / kSampleFileName;
  const fs::path victim = dir / "victim.txt";
  testkit::write_file(victim, "keep");
  // The sample's name now leads to another file. Writing through the link would replace the word
  // "keep" in victim.txt.
  fs::create_symlink(victim, sample);

  json first = ok("open_sample", "{}");
  EXPECT_EQ(first["info"]["label"], kSampleFileName);
  EXPECT_EQ(first["info"]["pageCount"], 100);
  EXPECT_EQ(testkit::read_file(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(sample));
  struct stat before {};
  ASSERT_EQ(::stat(sample.c_str(), &before), 0);

  // The second sample is a new file under the name; the first document keeps reading its own.
  json second = ok("open_sample", "{}");
  EXPECT_EQ(second["docId"], 2);
  struct stat after {};
  ASSERT_EQ(::stat(sample.c_str(), &after), 0);
  // Different inode numbers tell a new file under the old name from the old file rewritten in
  // place.
  EXPECT_NE(before.st_ino, after.st_ino);
  // Draws the last of the 100 pages from the first document, after its name has passed to the
  // second file.
  EXPECT_EQ(call("render_page", R"({"docId":1,"index":99,"width":60})").kind, Answer::Kind::Raw);
  install_app_dirs(AppDirs::from_env("app.quorvan.desktop", process_env_reader(), fs::path()));
}

TEST_F(DocumentCommands, DocumentMetaOfAClosedDocumentIsMalformed) {
  // Nothing was opened in this test: an id that was not given out yet is answered like a closed
  // one.
  EXPECT_EQ(error("document_meta", R"({"docId":1})"),
            (json{{"code", "malformed"}, {"message", "файл повреждён или не является PDF: документ 1 уже закрыт"}}));
}

// A save takes its plan and path from the request as every command takes its arguments; the plan is read
// by its own reader.
TEST_F(DocumentCommands, ApplyPlanArgumentsFromTheRequest) {
  const auto a = open(testkit::corpus("text-latex-4pages.pdf"));
  const std::string out = (dir / "req.pdf").string();
  const std::string page = "{\"source\":" + std::to_string(a) + ",\"pageIndex\":1,\"rotationDeg\":90}";
  // json(out).dump() adds the quotes and escapes the path, so any folder name stays valid JSON.
  const json saved = ok("apply_plan", "{\"plan\":{\"pages\":[" + page + "]},\"path\":" + json(out).dump() + "}");
  EXPECT_EQ(saved["pageCount"], 1);
  EXPECT_EQ(saved["path"], out);
  // A refusal's body is plain text, so it is returned unparsed.
  auto refusal = [&](const std::string& args) {
    Answer r = call("apply_plan", args);
    EXPECT_EQ(r.kind, Answer::Kind::Refusal) << args << ": " << r.body;
    return r.body;
  };
  EXPECT_EQ(refusal("{\"plan\":{\"pages\":[]}}"),
            "invalid args `path` for command `apply_plan`: command apply_plan missing required key path");
  // The path is good here, so the fault is in the plan. Its reader's wording is checked just for
  // naming the missing pages.
  const std::string bad = refusal("{\"plan\":{},\"path\":\"x.pdf\"}");
  EXPECT_NE(bad.find("invalid args `plan` for command `apply_plan`: "), std::string::npos);
  EXPECT_NE(bad.find("pages"), std::string::npos);

  // A number beyond a double is named with the key it is under, wherever it stands.
  const std::string range = ": нужно конечное число, не больше 3.4028235e38 по модулю";
  const std::string plan_key = "invalid args `plan` for command `apply_plan`: ";
  const std::string path_key = "invalid args `path` for command `apply_plan`: ";
  // The rows cover a number deep inside the plan, one under a key the plan does not know, the path
  // standing first, a wrong type, a repeated plan key, and a request without its closing brace.
  // The last is answered as lacking plan, although the word stands in the text.
  const struct {
    std::string request;
    std::string refusal;
  } refused[] = {
      {R"({"plan":{"pages":[],"stamps":[[0,0,1e400,0,0,0,0]]},"path":"x.pdf"})",
       plan_key + "недопустимое число 1e400" + range},
      {R"({"plan":{"pages":[],"ignored":-1e999},"path":"x.pdf"})", plan_key + "недопустимое число -1e999" + range},
      {R"({"path":1e400,"plan":{"pages":[]}})", path_key + "недопустимое число 1e400" + range},
      {R"({"plan":{"pages":[]},"path":5})", path_key + "invalid type: integer `5`, expected a string"},
      {R"({"plan":1,"plan":{"pages":[]},"path":[1e400]})", path_key + "недопустимое число 1e400" + range},
      {R"({"plan":{"pages":[]},"path":"x.pdf")", plan_key + "command apply_plan missing required key plan"},
  };
  for (const auto& c : refused) EXPECT_EQ(refusal(c.request), c.refusal) << c.request;
}

TEST(Reply, PathsAreAnsweredAsText) {
  // Each undecodable byte becomes its own U+FFFD: two bad bytes give two marks.
  EXPECT_EQ(::quorvan::json::to_text(PathText{fs::path("/tmp/a\xff\xfe.pdf")}), "\"/tmp/a\uFFFD\uFFFD.pdf\"");
  EXPECT_EQ(::quorvan::json::to_text(PathText{fs::path("/tmp/Ж.pdf")}), "\"/tmp/Ж.pdf\"");
  // The x delimiter is needed because the message contains a bracket followed by a quote, which
  // would end a plain raw string early.
  EXPECT_EQ(command_error_json(core::to_command_error(core::CoreError::no_such_page(4, 2))),
            R"x({"code":"no_such_page","message":"страница 4 не существует (в документе 2)"})x");
}

}  // namespace
}  // namespace quorvan::host
