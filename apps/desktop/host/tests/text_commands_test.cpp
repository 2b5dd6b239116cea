// The text and font commands through the dispatcher.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "apps/desktop/host/dispatcher.h"
#include "apps/desktop/host/tests/dispatch_test.h"
#include "apps/desktop/host/text_commands.h"
#include "pdf-core/tests/font_builder.h"
#include "tests/kit/testkit.h"

namespace quorvan::host {
namespace {

namespace fs = std::filesystem;
namespace tf = core::testfont;
using nlohmann::json;
using testkit::TempDir;

// Used both as the font to embed and as the path expected in the system list; SetUp skips the
// tests where it is missing.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kMalformed = "файл повреждён или не является PDF: ";

// The error a command answers for bad input: a fixed code, and the common prefix followed by the
// particular reason.
json malformed(const std::string& text) { return json{{"code", "malformed"}, {"message", kMalformed + text}}; }

// Adds to the dispatcher fixture a way to pass arguments as ready JSON text, builders for font
// arguments, and a check that reads text back from a saved file.
class TextCommands : public DispatchTest {
 protected:
  fs::path file(const std::string& name, const tf::Bytes& bytes) {
    fs::path p = dir / name;
    testkit::write_file(p, std::string(bytes.begin(), bytes.end()));
    return p;
  }
  // The font as the page sends it, as JSON text: big arrays are spliced in, never built as JSON values.
  static std::string bytes_text(const std::string& bytes) {
    // The bytes 0x01 0xff become "[1,255]". The loop variable is unsigned so that bytes above 127
    // do not come out negative, and a length above 1 means a number already follows the bracket,
    // so a comma is due.
    std::string out = "[";
    for (unsigned char c : bytes) {
      if (out.size() > 1) out += ',';
      out += std::to_string(c);
    }
    return out + "]";
  }
  static const std::string& dejavu_bytes() {
    // Converted on first use and kept for the later tests, because the font is large.
    static const std::string text = bytes_text(testkit::read_file(kDejaVuSans));
    return text;
  }
  static std::string font_text(const std::string& name, const std::string& bytes) {
    // The name is escaped by the JSON library, while `bytes` must already be a JSON array. The key
    // order and the lack of spaces matter: the load_font test compares a whole answer with this
    // text.
    return "{\"name\":" + json(name).dump() + ",\"bytes\":" + bytes + "}";
  }
  static std::string font_text(const std::string& name, const tf::Bytes& bytes) {
    return font_text(name, json(bytes).dump());
  }
  static std::string dejavu() { return font_text("DejaVu Sans", dejavu_bytes()); }
  // `args` with the key `key` set to the JSON text `value`.
  static std::string with(const json& args, const std::string& key, const std::string& value) {
    // Drops the closing brace and appends the pair: {"text":"a"} with `font` set to [1] gives
    // {"text":"a","font":[1]}. An empty object gets no comma. `args` must be an object without
    // that key, since nothing here checks for a duplicate.
    std::string out = args.dump();
    out.pop_back();
    return out + (args.empty() ? "" : ",") + json(key).dump() + ":" + value + "}";
  }
  // Arguments as text too: large fonts are spliced in without building a JSON value.
  using DispatchTest::call;
  using DispatchTest::error;
  using DispatchTest::ok;
  // These overloads would hide the inherited ones but for the using lines above; the type of the
  // arguments, text or JSON value, picks between them.
  Answer call(std::string_view command, const std::string& args) { return dispatch(state, command, args); }
  json ok(std::string_view command, const std::string& args) {
    Answer a = call(command, args);
    // The body is cut to 300 bytes in the message, as an answer can hold a whole font.
    EXPECT_EQ(a.kind, Answer::Kind::Json) << command << ": " << a.body.substr(0, 300);
    // A null value after a failure lets the caller's own comparison fail too, instead of a parse
    // error ending the test.
    return a.kind == Answer::Kind::Json ? json::parse(a.body) : json();
  }
  json error(std::string_view command, const std::string& args) {
    Answer a = call(command, args);
    EXPECT_EQ(a.kind, Answer::Kind::Error) << command << ": " << a.body.substr(0, 300);
    return a.kind == Answer::Kind::Error ? json::parse(a.body) : json();
  }
  // Sizes and positions pass through float here; a test that needs a value outside that range, or
  // an integer, overwrites the key afterwards.
  json add_args(std::uint32_t id, std::uint32_t page, const std::string& text, float size = 14, float x = 72,
                float y = 700) {
    return json{{"docId", id}, {"pageIndex", page}, {"text", text}, {"sizePt", size}, {"x", x},
                {"y", y},      {"color", {0, 0, 0}}};
  }
  std::string add_text(std::uint32_t id, std::uint32_t page, const std::string& text, const std::string& font,
                       float size = 14, float x = 72, float y = 700) {
    return with(add_args(id, page, text, size, x, y), "font", font);
  }
  // The document must still be open, as the registry's result is unwrapped without a check.
  bool live_edited(std::uint32_t id) { return core::is_live_edited(*state.registry.get(id).value()); }
  // Saves page 0 of the document through apply_plan, has qpdf check the file, and returns what
  // pdftotext reads from it. Hidden objects therefore show up as missing text.
  std::string saved_text(std::uint32_t id, const std::string& name) {
    const fs::path out = dir / name;
    json plan = {{"plan", {{"pages", {{{"source", id}, {"pageIndex", 0}, {"rotationDeg", 0}}}}}},
                 {"path", out.string()}};
    ok("apply_plan", plan);
    // Error output is joined to the normal output so that a failed check prints qpdf's complaint.
    auto check = testkit::run_tool("qpdf --check " + testkit::quote(out) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << check.out;
    auto text = testkit::run_tool("pdftotext -q " + testkit::quote(out) + " -");
    std::string squeezed;
    for (char c : text.out) {
      // Each run of spaces, line feeds and form feeds becomes one space, and none is kept at the
      // start, so the layout of pdftotext does not matter: "Latin text\n\nЁё\n\f" ends as "Latin
      // text Ёё" once the trailing space is removed. Going byte by byte is fine for UTF-8, where
      // these values do not occur inside a longer character.
      if (c == '\n' || c == '\f' || c == ' ') {
        if (!squeezed.empty() && squeezed.back() != ' ') squeezed += ' ';
      } else {
        squeezed += c;
      }
    }
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    return squeezed;
  }
  void SetUp() override {
    // A skip in SetUp keeps the test body from running at all.
    if (!fs::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  }
};

TEST_F(TextCommands, AddedAndRetypedTextReachTheSavedFile) {
  const std::uint32_t id = ok("open_blank", json::object())["docId"];
  // The answer is the index of the new object on its page, so successive additions give 0, 1 and,
  // for the retyped twin below, 2.
  EXPECT_EQ(ok("add_text", add_text(id, 0, "Latin text", dejavu())), 0);
  // Placed 50 points lower than the first text, which fixes the order in which the two are read
  // back.
  EXPECT_EQ(ok("add_text", add_text(id, 0, "Кириллица Ёё", dejavu(), 14, 72, 650)), 1);
  EXPECT_TRUE(live_edited(id));
  EXPECT_EQ(saved_text(id, "added.pdf"), "Latin text Кириллица Ёё");

  // The retyped twin is born hidden; the swap is the page's pair of live edits.
  const json retype = {{"docId", id}, {"pageIndex", 0}, {"object", 0}, {"text", "Новый"}};
  EXPECT_EQ(ok("retype_text", with(retype, "font", dejavu())), 2);
  // The saved text is unchanged because the original, object 0, still shows and the twin does not.
  EXPECT_EQ(saved_text(id, "twin.pdf"), "Latin text Кириллица Ёё");
  auto edit = [&](int object, bool hidden) {
    return call(
               "edit_object",
               json{
                   {"docId", id}, {"page", 0}, {"object", object}, {"op", {{"kind", "setHidden"}, {"hidden", hidden}}}})
        .body;
  };
  // A successful edit answers null. Both edits are needed: the first hides the original, the
  // second shows its twin.
  EXPECT_EQ(edit(0, true), "null");
  EXPECT_EQ(edit(2, false), "null");
  // The new word is read first, as the twin stands where the original stood.
  EXPECT_EQ(saved_text(id, "swapped.pdf"), "Новый Кириллица Ёё");

  // The fonts of the document now include the embedded one, and its characters.
  json fonts = ok("document_fonts", json{{"docId", id}, {"maxPages", 1}});
  // Stops the test here on a wrong count, because the next lines index the first element.
  ASSERT_EQ(fonts.size(), 1u) << fonts;
  EXPECT_EQ(fonts[0]["embedded"], true);
  const std::string name = fonts[0]["name"];
  // Searched for within the name, since a PDF may put a subset tag in front of the font's own
  // name.
  EXPECT_NE(name.find("DejaVuSans"), std::string::npos) << name;
  json repertoire = ok("font_repertoire", json{{"docId", id}, {"maxPages", 1}});
  ASSERT_EQ(repertoire.size(), 1u) << repertoire;
  // Each character once, in code point order, which puts Ё before К and ё after ы. The letters of
  // "Latin text" are still there although that object is now hidden.
  EXPECT_EQ(repertoire.begin().value(), " LaeintxЁКНавийлорцыё");
  // With a limit of zero no page is looked at, and each command answers its own empty form: an
  // array here, an object below.
  EXPECT_EQ(ok("document_fonts", json{{"docId", id}, {"maxPages", 0}}), json::array());
  EXPECT_EQ(ok("font_repertoire", json{{"docId", id}, {"maxPages", 0}}), json::object());
}

TEST_F(TextCommands, AddTextRefusalsAndFailures) {
  const std::uint32_t id = open_bytes(testkit::tiny_pdf({{}, {}, {}}));
  // The checks come before PDFium sees the font: a font that is only a character map will do.
  const std::string both = font_text("Оба", tf::font(u"Оба", tf::kLatinCyrillic));
  const std::string latin = font_text("Latinica", tf::font(u"Latinica", tf::kLatin));
  // The first case breaks two rules at once and so fixes their order: text before size. The array
  // form [name, bytes] is accepted for a font like the object form. For "Жаба ЖЖ" the missing
  // characters are named once each, in the order met, without the space: "Жаб".
  struct Case {
    const char* what;
    std::string args;
    json answer;
  } cases[] = {
      {"empty text, zero size", add_text(id, 0, "", both, 0), malformed("пустая надпись")},
      {"zero size", add_text(id, 0, "a", both, 0), malformed("кегль должен быть больше нуля")},
      {"negative zero", add_text(id, 0, "a", both, -0.0f), malformed("кегль должен быть больше нуля")},
      {"empty font", add_text(id, 0, "a", font_text("Пусто", "[]")), malformed("файл шрифта «Пусто» пуст")},
      {"no cmap, font as an array", add_text(id, 0, "a", R"(["Мусор",[1,2,3,4,5,6,7,8]])"),
       malformed("в шрифте нет таблицы знаков")},
      {"missing Ж", add_text(id, 0, "Жаба ЖЖ", latin), malformed("в шрифте «Latinica» нет знаков: Жаб")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error("add_text", c.args), c.answer) << c.what;
    // A refused call must leave the document unmarked; one document serves all the cases, so a
    // mark left by any of them would show here.
    EXPECT_FALSE(live_edited(id)) << c.what;
  }
  // Too large for a float: refused with the arguments, never written into the page.
  json huge = add_args(id, 0, "a");
  // Set in the JSON directly, as 1e39 is above the largest float, about 3.4e38, and could not pass
  // through the helper's float parameter.
  huge["sizePt"] = 1e39;
  Answer too_big = call("add_text", with(huge, "font", both));
  // Arguments that cannot be read give a Refusal with plain text; a command that ran and failed
  // gives an Error with a JSON body.
  EXPECT_EQ(too_big.kind, Answer::Kind::Refusal);
  // A match at position 0 means the body starts with this text; the wording after it is left open.
  EXPECT_EQ(too_big.body.rfind("invalid args `sizePt` for command `add_text`: ", 0), 0u) << too_big.body;
  // Arguments: a colour of two elements is refused.
  json two = add_args(id, 0, "a");
  two["color"] = {1, 2};
  Answer refused = call("add_text", with(two, "font", both));
  EXPECT_EQ(refused.kind, Answer::Kind::Refusal);
  EXPECT_EQ(refused.body,
            "invalid args `color` for command `add_text`: invalid length 2, expected an array of length 3");
  // No document 99 was opened in this test, and the answer is the same as for a closed one.
  EXPECT_EQ(error("add_text", add_text(99, 0, "a", both)), malformed("документ 99 уже закрыт"));
  EXPECT_FALSE(live_edited(id));

  // The real font is needed here: the call gets past the character checks and loads the font
  // before it finds that page 7 is missing.
  EXPECT_EQ(error("add_text", add_text(id, 7, "a", dejavu())),
            (json{{"code", "no_such_page"}, {"message", "страница 7 не существует (в документе 3)"}}));
  EXPECT_TRUE(live_edited(id)) << "the page is looked for after the document is marked";
  EXPECT_EQ(core::loaded_font_count(*state.registry.get(id).value()), 1u) << "and the font loaded";

  // An integer position is a number; the smallest sizes are fine; white space alone is set as given.
  json whole = add_args(id, 0, "a", 0.1f);
  whole["x"] = 10;
  // Index 0 shows that the refused and failed calls before it left no object on the page.
  EXPECT_EQ(ok("add_text", with(whole, "font", dejavu())), 0);
  EXPECT_EQ(ok("add_text", add_text(id, 0, " \n ", dejavu())), 1);
}

TEST_F(TextCommands, RetypeRefusals) {
  // The page draws a single filled rectangle, so object 0 exists but is not text.
  const std::uint32_t id =
      open_bytes(testkit::tiny_pdf({testkit::TinyPage{595, 842, 0, {}, "0 0 1 rg 0 0 10 10 re f"}}));
  const std::string both = font_text("Оба", tf::font(u"Оба", tf::kLatinCyrillic));
  const json args = {{"docId", id}, {"pageIndex", 0}, {"object", 0}, {"text", "a"}};
  EXPECT_EQ(error("retype_text", with(args, "font", both)), malformed("набрать заново можно только текстовый объект"));
  json past = args;
  // One past the only object, the smallest index that must be refused.
  past["object"] = 1;
  EXPECT_EQ(error("retype_text", with(past, "font", both)), malformed("на странице нет объекта 1"));
  json empty = args;
  empty["text"] = "";
  // Object 0 is still the rectangle, so this answer shows that the text is checked before the kind
  // of object.
  EXPECT_EQ(error("retype_text", with(empty, "font", both)), malformed("пустая надпись"));
  json page = args;
  page["pageIndex"] = 4;
  EXPECT_EQ(error("retype_text", with(page, "font", both))["code"], "no_such_page");
  // Unlike add_text, a missing page is found here before the document is marked, so no refusal in
  // this test leaves a mark.
  EXPECT_FALSE(live_edited(id));
}

TEST_F(TextCommands, MissingGlyphsNamesEachLackingCharacterOnce) {
  const tf::Bytes latin = tf::font(u"Latinica", tf::kLatin);
  const json dv = {{"text", "Привет, world"}};
  // This command takes the bare byte array as `font`, without a name around it.
  EXPECT_EQ(ok("missing_glyphs", with(dv, "font", dejavu_bytes())), "");
  EXPECT_EQ(ok("missing_glyphs", with({{"text", "中文"}}, "font", dejavu_bytes())), "中文");
  EXPECT_EQ(ok("missing_glyphs", json{{"font", latin}, {"text", "ЖabЖ"}}), "Ж");
  // The repeated letter is reported once, and the space, the no-break space and the tab are left
  // out of the answer.
  EXPECT_EQ(ok("missing_glyphs", json{{"font", latin}, {"text", "ааб \u00a0\t"}}), "аб");
  EXPECT_EQ(error("missing_glyphs", json{{"font", {0, 1, 0}}, {"text", "a"}}),
            malformed("в шрифте нет таблицы знаков"));
  // Here the character table is present but of a kind that is not read, which gives another
  // message than a font without the table.
  const tf::Bytes format6 = tf::sfnt({{"cmap", tf::cmap({{0, 6, 0, 0}})}});
  EXPECT_EQ(error("missing_glyphs", json{{"font", format6}, {"text", "a"}}),
            malformed("не удалось прочитать таблицу знаков шрифта"));
}

TEST_F(TextCommands, LoadFontNamesTheFileAndAnswersItsBytes) {
  Answer dv = call("load_font", json{{"path", kDejaVuSans}});
  ASSERT_EQ(dv.kind, Answer::Kind::Json);
  // Compared inside EXPECT_TRUE so that a mismatch does not print the whole font twice.
  EXPECT_TRUE(dv.body == dejavu()) << "the family name and the whole file";

  const tf::Bytes cmap = tf::cmap({tf::format4_ranges(tf::kLatin)});
  // The only name record is the full name, number 4, so it has to stand in for the absent family
  // name.
  const tf::Bytes full_only =
      tf::sfnt({{"cmap", cmap}, {"name", tf::name_table({{3, 1, 4, tf::utf16be(u"Полное Имя")}})}});
  const tf::Bytes nameless = tf::sfnt({{"cmap", cmap}});
  // Without a name table the file's stem is used: only the last extension goes, so "My.Font.ttf"
  // gives "My.Font", and a leading dot starts no extension, so ".hidden" stays whole. A collection
  // is named after a font inside it.
  struct Case {
    const char* file;
    tf::Bytes bytes;
    std::string name;
  } cases[] = {
      {"full.ttf", full_only, "Полное Имя"},
      {"My.Font.ttf", nameless, "My.Font"},
      {"noext", nameless, "noext"},
      {".hidden", nameless, ".hidden"},
      {"collection.ttc", tf::ttc({{"cmap", cmap}, {"name", tf::family(u"Собрание")}}), "Собрание"},
  };
  for (const auto& c : cases) {
    json a = ok("load_font", json{{"path", file(c.file, c.bytes).string()}});
    EXPECT_EQ(a["name"], c.name) << c.file;
    // The bytes come back unchanged, for a collection the whole file.
    EXPECT_EQ(a["bytes"].get<tf::Bytes>(), c.bytes) << c.file;
  }
  // The name table's range runs past the end of the file: the stem.
  tf::Bytes cut = tf::sfnt({{"cmap", cmap}, {"name", tf::family(u"Обрезан")}});
  // Only the data gets shorter; the table directory still states the old length. The load must
  // still succeed, with the name taken from the file.
  cut.resize(cut.size() - 4);
  EXPECT_EQ(ok("load_font", json{{"path", file("cut.otf", cut).string()}})["name"], "cut");
}

TEST_F(TextCommands, LoadFontRefusesWhatIsNoFontFile) {
  const fs::path empty = file("empty.ttf", {});
  EXPECT_EQ(error("load_font", json{{"path", empty.string()}}), malformed("файл шрифта пуст: " + empty.string()));
  const fs::path text = file("notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
  EXPECT_EQ(error("load_font", json{{"path", text.string()}}), malformed("это не файл шрифта: " + text.string()));
  // The extension says font while the content is a PDF, so this refusal must come from the
  // content.
  const fs::path pdf = dir / "doc.ttf";
  testkit::write_file(pdf, testkit::tiny_pdf({{}}));
  EXPECT_EQ(error("load_font", json{{"path", pdf.string()}}), malformed("это не файл шрифта: " + pdf.string()));

  // Larger than any font: refused from its size, without reading it (the file is sparse).
  const fs::path big = dir / "big.ttf";
  {
    int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // One byte over the limit. Extending the file this way sets its size without writing the data.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kFontFileLimit + 1)), 0);
    ::close(fd);
  }
  EXPECT_EQ(error("load_font", json{{"path", big.string()}}), malformed("файл шрифта слишком велик: " + big.string()));

  // Paths that name no regular file fail as I/O, at once: nothing blocks, nothing endless is read.
  const fs::path fifo = dir / "pipe.ttf";
  // A plain open of a pipe for reading waits until a writer appears, so without an earlier check
  // this call would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // The last path has a zero byte after the name of an existing file. Cut at that byte it would
  // open empty.ttf, so it has to be refused as a whole. Only the start of each message is
  // compared, because the system's own text may go on.
  struct Io {
    std::string path;
    std::string message_start;
  } ios[] = {
      {fifo.string(), "не удалось открыть файл: это не обычный файл"},
      {"/dev/zero", "не удалось открыть файл: это не обычный файл"},
      {dir.path().string(), "не удалось открыть файл: Is a directory"},
      {(dir / "none.ttf").string(), "не удалось открыть файл: No such file"},
      {"", "не удалось открыть файл: No such file"},
      {empty.string() + std::string(1, '\0') + "x", "не удалось открыть файл: Invalid argument"},
  };
  for (const auto& c : ios) {
    json e = error("load_font", json{{"path", c.path}});
    // The code tells a path that could not be opened from a file that was read and found to be no
    // font, which is "malformed".
    EXPECT_EQ(e["code"], "io") << c.path;
    EXPECT_EQ(e["message"].get<std::string>().rfind(c.message_start, 0), 0u) << e;
  }
  Answer wrong = call("load_font", json{{"path", 5}});
  EXPECT_EQ(wrong.kind, Answer::Kind::Refusal);
  EXPECT_EQ(wrong.body, "invalid args `path` for command `load_font`: invalid type: integer `5`, expected a string");
}

TEST_F(TextCommands, SystemFontsAreListedOncePerFamily) {
  json list = ok("list_system_fonts", json::object());
  ASSERT_TRUE(list.is_array());
  // Points into `list`, which must not change until the last use below.
  const json* dejavu_sans = nullptr;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json& e = list[i];
    if (i > 0) {
      // Strictly less checks both at once: an equal neighbour would be a family listed twice.
      EXPECT_LT(list[i - 1]["name"].get<std::string>(), e["name"].get<std::string>()) << "sorted, one per family";
    }
    EXPECT_TRUE(e.contains("path") && e.contains("cyrillic")) << e;
    // The style is optional and the key is left out when there is none.
    if (e.contains("style")) {
      EXPECT_TRUE(e["style"].is_string()) << e;
    }
    if (e["name"] == "DejaVu Sans") dejavu_sans = &e;
  }
  ASSERT_NE(dejavu_sans, nullptr) << list;
  // The family's plain face is the one listed, and it covers Russian.
  EXPECT_EQ(*dejavu_sans, (json{{"name", "DejaVu Sans"}, {"path", kDejaVuSans}, {"cyrillic", true}}));

  // JSON text has to be valid UTF-8, and the second path is not. One such path refuses the whole
  // list, including the good first entry.
  std::vector<core::FontEntry> odd = {{"A", std::nullopt, "/fonts/a.ttf", true},
                                      {"B", "Bold", "/fonts/b\xff.ttf", false}};
  Answer refused = system_fonts_answer(odd);
  EXPECT_EQ(refused.kind, Answer::Kind::Refusal);
  EXPECT_EQ(refused.body, "path contains invalid UTF-8 characters");
  odd.pop_back();
  // With the bad entry gone the list is written. Comparing the text, not parsed JSON, fixes the
  // order of the keys and the absence of `style`.
  EXPECT_EQ(system_fonts_answer(odd).body, R"([{"name":"A","path":"/fonts/a.ttf","cyrillic":true}])");
}

}  // namespace
}  // namespace quorvan::host
