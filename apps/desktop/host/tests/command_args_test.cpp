// Argument reading: the refusal texts of every argument kind, and what is accepted.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "apps/desktop/host/args.h"
#include "apps/desktop/host/command_args.h"
#include "apps/desktop/host/dispatcher.h"
#include "base/json/json_view.h"

namespace quorvan::host {
namespace {

// One refused call: `what` names the case in a failure message, `command` and `args` go to the
// dispatcher as they stand, and `refusal` is compared with the whole answer body.
struct RefusalCase {
  const char* what;
  const char* command;
  std::string args;
  std::string refusal;
};

// Every case is refused before any document is looked up: no document is open in this state.
TEST(CommandArgs, RefusalsCarryTheExactTexts) {
  // Builds the shared out-of-range text around the number as the request spelled it, so `1e400`
  // and `-1E+999` must come back with their own letter case and sign.
  auto range = [](std::string number) {
    return "недопустимое число " + number + ": нужно конечное число, не больше 3.4028235e38 по модулю";
  };
  const std::string ops = "one of `move`, `setFill`, `setStroke`, `resize`, `setText`, `setHidden`";
  // The rows also pin the reading order: `{}` for page_text names docId, not page, and an empty
  // font record is refused for `name`. An array or broken JSON in place of the arguments object
  // counts as having no keys, hence the missing-key text and not a parse error. A command name is
  // echoed unchanged, so a trailing blank or an empty name gives two blanks before `not found`.
  // The length reported for an array-form op leaves out its tag: `["move",1]` has length 1.
  const RefusalCase cases[] = {
      // unknown command
      {"name with a blank", "render_page ", "{}", "Command render_page  not found"},
      {"name in other case", "Render_page", "{}", "Command Render_page not found"},
      {"empty name", "", "{}", "Command  not found"},
      // missing
      {"second key missing", "page_text", R"({"docId":1})",
       "invalid args `page` for command `page_text`: command page_text missing required key page"},
      {"first key named first", "page_text", "{}",
       "invalid args `docId` for command `page_text`: command page_text missing required key docId"},
      {"arguments not an object", "close_document", "[1]",
       "invalid args `docId` for command `close_document`: command close_document missing required key docId"},
      {"arguments not JSON", "close_document", "{\"docId\":",
       "invalid args `docId` for command `close_document`: command close_document missing required key docId"},
      {"record field missing", "edit_object", R"({"docId":1,"page":0,"object":0,"op":{"kind":"move","dx":1}})",
       "invalid args `op` for command `edit_object`: missing field `dy`"},
      {"tag missing", "edit_object", R"({"docId":1,"page":0,"object":0,"op":{"dx":1,"dy":2}})",
       "invalid args `op` for command `edit_object`: missing field `kind`"},
      {"font name looked for first", "add_text",
       R"({"docId":1,"pageIndex":0,"text":"a","font":{},"sizePt":1,"x":0,"y":0,"color":[0,0,0]})",
       "invalid args `font` for command `add_text`: missing field `name`"},
      {"options field missing", "search_text", R"({"docId":1,"query":"a","options":{"matchCase":true},"limit":1})",
       "invalid args `options` for command `search_text`: missing field `wholeWord`"},
      // wrong type
      {"string for u32", "close_document", R"({"docId":"1"})",
       "invalid args `docId` for command `close_document`: invalid type: string \"1\", expected u32"},
      {"null for a required key", "close_document", R"({"docId":null})",
       "invalid args `docId` for command `close_document`: invalid type: null, expected u32"},
      {"fraction for u32", "render_page", R"({"docId":1,"index":0,"width":1.5})",
       "invalid args `width` for command `render_page`: invalid type: floating point `1.5`, expected u32"},
      {"whole float for u32", "render_page", R"({"docId":1,"index":0,"width":2.0})",
       "invalid args `width` for command `render_page`: invalid type: floating point `2.0`, expected u32"},
      {"integer for text", "open_document", R"({"path":"/x.pdf","password":5})",
       "invalid args `password` for command `open_document`: invalid type: integer `5`, expected a string"},
      {"map for bool", "list_objects", R"({"docId":1,"page":0,"brief":{}})",
       "invalid args `brief` for command `list_objects`: invalid type: map, expected a boolean"},
      {"string for bytes", "write_temp_pdf", R"({"bytes":"%PDF"})",
       "invalid args `bytes` for command `write_temp_pdf`: invalid type: string \"%PDF\", expected a sequence"},
      {"fraction in bytes", "write_temp_pdf", R"({"bytes":[1,1.0]})",
       "invalid args `bytes` for command `write_temp_pdf`: invalid type: floating point `1.0`, expected u8"},
      {"fraction for alpha", "edit_object",
       R"({"docId":1,"page":0,"object":0,"op":{"kind":"setStroke","color":[1,2,3],"alpha":0.5,"width":2}})",
       "invalid args `op` for command `edit_object`: invalid type: floating point `0.5`, expected u8"},
      {"number for the op", "edit_object", R"({"docId":1,"page":0,"object":0,"op":5})",
       "invalid args `op` for command `edit_object`: invalid type: integer `5`, expected internally tagged enum "
       "LiveOp"},
      {"text for the font", "retype_text", R"({"docId":1,"pageIndex":0,"object":0,"text":"a","font":"Arial"})",
       "invalid args `font` for command `retype_text`: invalid type: string \"Arial\", expected struct FontInput"},
      {"string in options", "search_text",
       R"({"docId":1,"query":"a","options":{"matchCase":"yes","wholeWord":true},"limit":1})",
       "invalid args `options` for command `search_text`: invalid type: string \"yes\", expected a boolean"},
      // out of range
      {"negative u32", "close_document", R"({"docId":-1})",
       "invalid args `docId` for command `close_document`: invalid value: integer `-1`, expected u32"},
      {"u32 overflow", "close_document", R"({"docId":4294967296})",
       "invalid args `docId` for command `close_document`: invalid value: integer `4294967296`, expected u32"},
      {"i32 overflow", "render_region",
       R"({"docId":1,"index":0,"fullWidth":1,"x":2147483648,"y":0,"width":1,"height":1})",
       "invalid args `x` for command `render_region`: invalid value: integer `2147483648`, expected i32"},
      {"i32 underflow", "render_region",
       R"({"docId":1,"index":0,"fullWidth":1,"x":0,"y":-2147483649,"width":1,"height":1})",
       "invalid args `y` for command `render_region`: invalid value: integer `-2147483649`, expected i32"},
      {"negative u64", "search_text", R"({"docId":1,"query":"a","options":[true,false],"limit":-1})",
       "invalid args `limit` for command `search_text`: invalid value: integer `-1`, expected u64"},
      {"byte 256", "add_signature", R"({"width":1,"height":1,"rgba":[0,0,0,256]})",
       "invalid args `rgba` for command `add_signature`: invalid value: integer `256`, expected u8"},
      {"negative byte", "add_signature", R"({"width":1,"height":1,"rgba":[0, -1]})",
       "invalid args `rgba` for command `add_signature`: invalid value: integer `-1`, expected u8"},
      {"alpha 256", "edit_object",
       R"({"docId":1,"page":0,"object":0,"op":{"kind":"setFill","color":[1,2,3],"alpha":256}})",
       "invalid args `op` for command `edit_object`: invalid value: integer `256`, expected u8"},
      {"image bytes inside the record", "add_image",
       R"({"docId":1,"pageIndex":0,"image":{"width":1,"height":1,"rgba":[1,2,3,1000]},"x":0,"y":0,"width":1,"height":1})",
       "invalid args `image` for command `add_image`: invalid value: integer `1000`, expected u8"},
      // beyond a double: the number's own text, not a placeholder of the parser
      {"f32 beyond double", "add_text",
       R"({"docId":1,"pageIndex":0,"text":"a","font":{"name":"F","bytes":[1]},"sizePt":1e400,"x":0,"y":0,"color":[0,0,0]})",
       "invalid args `sizePt` for command `add_text`: " + range("1e400")},
      {"f32 beyond double inside the op", "edit_object",
       R"({"docId":1,"page":0,"object":0,"op":{"kind":"move","dx":-1E+999,"dy":0}})",
       "invalid args `op` for command `edit_object`: " + range("-1E+999")},
      {"u32 beyond double", "close_document", R"({"docId":1e400})",
       "invalid args `docId` for command `close_document`: " + range("1e400")},
      {"i32 beyond double", "render_region",
       R"({"docId":1,"index":0,"fullWidth":1,"x":1e400,"y":0,"width":1,"height":1})",
       "invalid args `x` for command `render_region`: " + range("1e400")},
      {"byte beyond double", "write_temp_pdf", R"({"bytes":[1,2e400]})",
       "invalid args `bytes` for command `write_temp_pdf`: " + range("2e400")},
      {"list element beyond double", "objects_info", R"({"docId":1,"page":0,"indices":[0,1e400]})",
       "invalid args `indices` for command `objects_info`: " + range("1e400")},
      // wrong length
      {"colour of two", "add_text",
       R"({"docId":1,"pageIndex":0,"text":"a","font":{"name":"F","bytes":[1]},"sizePt":1,"x":0,"y":0,"color":[1,2]})",
       "invalid args `color` for command `add_text`: invalid length 2, expected an array of length 3"},
      {"colour of four", "add_text",
       R"({"docId":1,"pageIndex":0,"text":"a","font":{"name":"F","bytes":[1]},"sizePt":1,"x":0,"y":0,"color":[1,2,3,4]})",
       "invalid args `color` for command `add_text`: invalid length 4, expected fewer elements in array"},
      {"font array short", "retype_text", R"({"docId":1,"pageIndex":0,"object":0,"text":"a","font":["F"]})",
       "invalid args `font` for command `retype_text`: invalid length 1, expected struct FontInput with 2 elements"},
      {"font array long", "retype_text", R"({"docId":1,"pageIndex":0,"object":0,"text":"a","font":["F",[1],3]})",
       "invalid args `font` for command `retype_text`: invalid length 3, expected fewer elements in array"},
      {"image array short", "add_image", R"({"docId":1,"pageIndex":0,"image":[1,1],"x":0,"y":0,"width":1,"height":1})",
       "invalid args `image` for command `add_image`: invalid length 2, expected struct ImageInput with 3 elements"},
      {"options array short", "search_text", R"({"docId":1,"query":"a","options":[true],"limit":1})",
       "invalid args `options` for command `search_text`: invalid length 1, expected struct SearchOptions with 2 "
       "elements"},
      {"op array, one field", "edit_object", R"({"docId":1,"page":0,"object":0,"op":["setText"]})",
       "invalid args `op` for command `edit_object`: invalid length 0, expected struct variant LiveOp::SetText with 1 "
       "element"},
      {"op array, two fields", "edit_object", R"({"docId":1,"page":0,"object":0,"op":["move",1]})",
       "invalid args `op` for command `edit_object`: invalid length 1, expected struct variant LiveOp::Move with 2 "
       "elements"},
      {"op array, three fields", "edit_object", R"({"docId":1,"page":0,"object":0,"op":["setStroke",[0,0,0],1]})",
       "invalid args `op` for command `edit_object`: invalid length 2, expected struct variant LiveOp::SetStroke with "
       "3 elements"},
      // unknown variant, duplicates
      {"unknown kind", "edit_object", R"({"docId":1,"page":0,"object":0,"op":{"kind":"rotate"}})",
       "invalid args `op` for command `edit_object`: unknown variant `rotate`, expected " + ops},
      {"unknown kind in the array form", "edit_object", R"({"docId":1,"page":0,"object":0,"op":["Move",1,2]})",
       "invalid args `op` for command `edit_object`: unknown variant `Move`, expected " + ops},
      {"field twice", "edit_object", R"({"docId":1,"page":0,"object":0,"op":{"kind":"move","dx":1,"dx":2,"dy":0}})",
       "invalid args `op` for command `edit_object`: duplicate field `dx`"},
      {"options field twice", "search_text",
       R"({"docId":1,"query":"a","options":{"matchCase":true,"matchCase":false,"wholeWord":true},"limit":1})",
       "invalid args `options` for command `search_text`: duplicate field `matchCase`"},
      {"font bytes twice", "retype_text",
       R"({"docId":1,"pageIndex":0,"object":0,"text":"a","font":{"name":"F","bytes":[],"bytes":[]}})",
       "invalid args `font` for command `retype_text`: duplicate field `bytes`"},
  };
  for (const auto& c : cases) {
    AppState state;
    Answer a = dispatch(state, c.command, c.args);
    // The kind is checked apart from the text because a command that ran and failed answers Error
    // instead, as AcceptedArgumentsReachTheCommand expects. The body goes into the message so that
    // a mismatch shows what came.
    EXPECT_EQ(a.kind, Answer::Kind::Refusal) << c.what << ": " << a.body;
    EXPECT_EQ(a.body, c.refusal) << c.what;
  }
}

// A call whose arguments are readable but whose document is not open. The command's own error then
// shows that reading succeeded, without the need for a real PDF.
struct AcceptCase {
  const char* what;
  const char* command;
  std::string args;
  std::string error_json;  // what the command answers once its arguments were read
};

// Every argument of a kind refuses a value of another kind with the same text, whichever command it is of:
// a number, a list or a record for a text, a number, a record or a text for a list, a number, a text or a
// flag for a record (whose array form is a list).
TEST(CommandArgs, EveryCommandRefusesAValueOfAnotherKindAlike) {
  enum Kind { Text, List, Record };
  // One argument to spoil. `before` must hold the keys read ahead of `key`, since reading stops at
  // the first problem and would otherwise report an absent key instead of the type. Keys read
  // later can be left out for the same reason.
  struct Arg {
    const char* command;
    std::string before;  // the arguments read before it, all readable
    const char* key;
    Kind kind;
    const char* expected;
  };
  // These fragments end in a comma so that they can be joined and the key under test appended
  // directly.
  const std::string doc = R"("docId":1,)";
  const std::string font = R"("font":{"name":"F","bytes":[]},)";
  // What goes into `before` follows each command's own reading order: missing_glyphs reads `font`
  // ahead of `text`, and apply_plan reads `plan` ahead of `path`, so their text rows carry the
  // other argument first. `color` expects an array of length 3 where the other lists expect a
  // sequence, and each record is named by its own type.
  const Arg args[] = {
      {"open_document", "", "path", Text, "a string"},
      {"open_document", R"("path":"/x.pdf",)", "password", Text, "a string"},
      {"image_to_pdf", "", "path", Text, "a string"},
      {"load_font", "", "path", Text, "a string"},
      {"apply_plan", R"("plan":{"pages":[]},)", "path", Text, "a string"},
      {"search_text", doc, "query", Text, "a string"},
      {"add_text", doc + R"("pageIndex":0,)", "text", Text, "a string"},
      {"retype_text", doc + R"("pageIndex":0,"object":0,)", "text", Text, "a string"},
      {"missing_glyphs", R"("font":[],)", "text", Text, "a string"},
      {"save_signature_file", "", "key", Text, "a string"},
      {"save_signature_file", R"("key":"k",)", "name", Text, "a string"},
      {"delete_signature_file", "", "key", Text, "a string"},
      {"open_external", "", "url", Text, "a string"},
      {"write_diagnostic", "", "line", Text, "a string"},
      {"objects_info", doc + R"("page":0,)", "indices", List, "a sequence"},
      {"missing_glyphs", "", "font", List, "a sequence"},
      {"add_signature", R"("width":1,"height":1,)", "rgba", List, "a sequence"},
      {"save_signature_file", R"("key":"k","name":"n",)", "bytes", List, "a sequence"},
      {"write_temp_pdf", "", "bytes", List, "a sequence"},
      {"add_text", doc + R"("pageIndex":0,"text":"a",)" + font + R"("sizePt":1,"x":0,"y":0,)", "color", List,
       "an array of length 3"},
      {"apply_plan", "", "plan", Record, "struct EditPlan"},
      {"search_text", doc + R"("query":"a",)", "options", Record, "struct SearchOptions"},
      {"add_text", doc + R"("pageIndex":0,"text":"a",)", "font", Record, "struct FontInput"},
      {"retype_text", doc + R"("pageIndex":0,"object":0,"text":"a",)", "font", Record, "struct FontInput"},
      {"add_image", doc + R"("pageIndex":0,)", "image", Record, "struct ImageInput"},
      {"edit_object", doc + R"("page":0,"object":0,)", "op", Record, "internally tagged enum LiveOp"},
  };
  // A JSON value and the words the refusal uses for it: numbers, strings and flags are quoted
  // back, lists and records are named by kind only.
  struct Given {
    const char* value;
    const char* came;
  };
  const Given number{"5", "integer `5`"}, list{"[1]", "sequence"}, record{"{}", "map"}, text{R"("x")", R"(string "x")"},
      flag{"true", "boolean `true`"};
  // For Record, `[1]` would get past the type check and fail on its length or contents with
  // another text, so a flag takes its place.
  auto given = [&](Kind kind) -> std::vector<Given> {
    switch (kind) {
      case Text:
        return {number, list, record};
      case List:
        return {number, record, text};
      case Record:
        return {number, text, flag};
    }
    return {};
  };
  for (const auto& a : args) {
    for (const Given& g : given(a.kind)) {
      AppState state;
      // The password row with the number gives {"path":"/x.pdf","password":5}: the spoiled value
      // comes last and nothing follows it.
      const std::string text = "{" + a.before + "\"" + a.key + "\":" + g.value + "}";
      Answer r = dispatch(state, a.command, text);
      EXPECT_EQ(r.kind, Answer::Kind::Refusal) << a.command << " " << text << ": " << r.body;
      // 26 rows with three values each make 78 refusals, all built from this one pattern, so a
      // command with wording of its own shows up here.
      EXPECT_EQ(r.body, std::string("invalid args `") + a.key + "` for command `" + a.command +
                            "`: invalid type: " + g.came + ", expected " + a.expected)
          << text;
    }
  }
  // The other commands take numbers and flags alone, or nothing: a new command is sorted into one list or
  // the other.
  std::set<std::string_view> sorted = {
      "open_sample",           "open_blank",          "close_document",    "render_page",
      "render_region",         "page_text",           "page_links",        "document_outline",
      "document_meta",         "document_signatures", "document_comments", "take_pending_files",
      "list_objects",          "object_info",         "redaction_blocked", "document_fonts",
      "font_repertoire",       "list_system_fonts",   "form_fields",       "remove_signature",
      "list_saved_signatures", "selftest_enabled"};
  for (const auto& a : args) sorted.insert(a.command);
  // The check runs from the registered commands to the lists, so a name that stays listed after
  // its command is gone does not fail.
  for (auto name : command_names()) EXPECT_TRUE(sorted.contains(name)) << name;
}

TEST(CommandArgs, AcceptedArgumentsReachTheCommand) {
  // The document number is part of the message, so the answer also shows that docId was read with
  // the right value: 7, or 1 in the two add_text rows.
  const std::string closed =
      R"({"code":"malformed","message":"файл повреждён или не является PDF: документ 7 уже закрыт"})";
  const std::string closed_1 =
      R"({"code":"malformed","message":"файл повреждён или не является PDF: документ 1 уже закрыт"})";
  // The rows show the reader's freedoms. A repeated top-level key takes its last value, so docId
  // "x" followed by 7 reads as 7, whereas a field repeated inside a record is refused in the first
  // table. Extra keys are ignored both at the top level and inside an op. Integers and exponents
  // are taken for floating-point arguments, and records may come as arrays in field order.
  const AcceptCase cases[] = {
      {"width 0", "render_page", R"({"docId":7,"index":0,"width":0})", closed},
      {"unknown keys ignored", "render_page", R"({"docId":7,"index":0,"width":3,"zoom":"fit"})", closed},
      {"last of a repeated key", "render_page", R"({"docId":"x","docId":7,"index":0,"width":3})", closed},
      {"white space everywhere", "render_page", " {\n\"docId\" : 7 ,\t\"index\":0,\"width\":3 } ", closed},
      {"integer for a number", "add_text",
       R"({"docId":1,"pageIndex":0,"text":"a","font":{"name":"F","bytes":[1,2]},"sizePt":12,"x":10,"y":-5.5,"color":[0,0,255]})",
       closed_1},
      {"font as an array", "add_text",
       R"({"docId":1,"pageIndex":0,"text":"a","font":["F",[]],"sizePt":1e1,"x":0,"y":0,"color":[0,0,0],"extra":null})",
       closed_1},
      {"op with extra keys", "edit_object",
       R"({"docId":7,"page":0,"object":0,"op":{"kind":"setStroke","color":[1,2,3],"alpha":255,"width":2,"note":1}})",
       closed},
      {"op as an array", "edit_object", R"({"docId":7,"page":0,"object":0,"op":["setHidden",true]})", closed},
      {"options as an array", "search_text", R"({"docId":7,"query":"a","options":[true,false],"limit":0})", closed},
      {"numbers of a cover", "redaction_blocked", R"({"docId":7,"page":0,"x":0,"y":0,"width":1,"height":1})", closed},
  };
  for (const auto& c : cases) {
    AppState state;
    Answer a = dispatch(state, c.command, c.args);
    EXPECT_EQ(a.kind, Answer::Kind::Error) << c.what << ": " << a.body;
    EXPECT_EQ(a.body, c.error_json) << c.what;
  }
}

TEST(CommandArgs, ValuesConvertAsTheirTypes) {
  // Goes straight through read_args, without the dispatcher, so that the converted fields can be
  // compared.
  auto read = [](const std::string& text) { return read_args<AddTextArgs>(Args("add_text", text)); };
  // One request covers the largest u32, an escaped newline and quotes, non-ASCII text, font fields
  // in reverse order and a negative number with an exponent.
  auto a = read(R"({"docId":4294967295,"pageIndex":0,"text":"Привет\n\"x\"","font":{"bytes":[0,255],"name":"Ф"},)"
                R"("sizePt":10,"x":0.1,"y":-1e3,"color":[255,0,7]})");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->doc_id, 4294967295u);
  EXPECT_EQ(a->text, "Привет\n\"x\"");
  EXPECT_EQ(a->font.name, "Ф");
  EXPECT_EQ(a->font.bytes.data, (std::vector<std::uint8_t>{0, 255}));
  EXPECT_EQ(a->size_pt, 10.0f);
  // The value must arrive as exactly the float that the literal gives; no tolerance is allowed.
  EXPECT_EQ(a->x, 0.1f);
  EXPECT_EQ(a->y, -1000.0f);
  EXPECT_EQ(a->color, (core::Color{255, 0, 7}));

  // For this optional number null means absent, while the first table has the same null refused
  // for docId, a required key.
  auto blank = read_args<OpenBlankArgs>(Args("open_blank", R"({"width":100,"height":null})"));
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->width, 100.0f);
  EXPECT_FALSE(blank->height);

  // In the array form the tag comes first and the fields follow in order, so 1.5 is the width and
  // 2 the height.
  auto op = read_args<EditObjectArgs>(Args("edit_object", R"({"docId":1,"page":2,"object":3,"op":["resize",1.5,2]})"));
  ASSERT_TRUE(op) << op.error();
  const auto* resize = std::get_if<core::live_op::Resize>(&op->op);
  ASSERT_TRUE(resize);
  EXPECT_EQ(resize->width, 1.5f);
  EXPECT_EQ(resize->height, 2.0f);
}

TEST(JsonView, ValidatesWholeTextAndDecodesBytes) {
  // Among the broken texts are a lone high surrogate escape, a raw 0xFF byte that is not UTF-8, an
  // unescaped newline inside a string and text after the end; the rest are grammar errors such as
  // `01` and `1.`.
  const char* invalid[] = {"",         "{",     "{\"a\":}", "[1,]",     "01", "{\"a\":1}x", "\"\\ud800\"",
                           "\"\xff\"", "[1 2]", "nul",      "\"a\nb\"", "-",  "1.",         "{\"a\" 1}"};
  for (const char* t : invalid) EXPECT_FALSE(jv::validate(t)) << t;
  // Blanks around the value, minus zero and a complete surrogate pair are legal JSON and must
  // pass.
  const char* valid[] = {"{}", " [ ] ", "-0", "1e-3", "\"\\ud83d\\ude00\"", "\"Ж\"", "{\"a\":[{\"b\":null}]}"};
  for (const char* t : valid) EXPECT_TRUE(jv::validate(t)) << t;

  // The 200 brackets all close properly, so depth alone can be the reason for the refusal.
  std::string deep(200, '[');
  deep += std::string(200, ']');
  EXPECT_FALSE(jv::validate(deep)) << "nesting is bounded";

  auto bytes = jv::decode_bytes(*jv::validate("[ 0,1 , 255,\n-0, 7 ]"));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{0, 1, 255, 0, 7}));
  EXPECT_TRUE(jv::decode_bytes(*jv::validate("[]"))->empty());
  // Both texts are valid JSON, so the refusal comes from the byte decoding. 1e2 is refused
  // although its value is 100, because an exponent makes it a floating-point number, and the
  // message shows it as `100.0`.
  EXPECT_EQ(jv::decode_bytes(*jv::validate("[1,[2]]")).error(), "invalid type: sequence, expected u8");
  EXPECT_EQ(jv::decode_bytes(*jv::validate("[1,1e2]")).error(), "invalid type: floating point `100.0`, expected u8");
}

// Numbers in long arrays take a faster road; it must accept, refuse and decode exactly what a general
// JSON reader does, wherever in the array the odd element stands.
TEST(JsonView, LongNumberArraysReadLikeAGeneralReader) {
  // The entries cover the byte limits, leading zeros, signs, fractions, exponents, long digit
  // runs, blanks and values that are no number. Some alter the array around them: `1,,2` brings an
  // empty element and `1 2` lacks a comma.
  const char* odd[] = {"0",  "7",  "10",  "99",   "100", "255", "256",   "999",      "1000",
                       "01", "00", "-0",  "-1",   "1.5", "1e2", "0e0",   "12345678", "1234567",
                       " 5", "5 ", "\n3", "1,,2", "1 2", "[3]", "\"4\"", "null",     "0x1",
                       "+1", "9a", "2.",  "-",    "1e",  "0.0", "255.0", "25 5",     "{}"};
  std::string filler;
  // 37 and 256 share no factor, so the values run through all 256 bytes before repeating (0, 37,
  // 74, 111 and so on) and mix one, two and three digits. Each number brings its comma, so the end
  // of the filler is a place for one more element.
  for (int i = 0; i < 1400; ++i) filler += std::to_string(i * 37 % 256) + ",";  // past the index length
  for (const char* element : odd) {
    // Offsets count characters, not elements, and the filler starts `0,37,74,`. At 0 the entry
    // stands alone in front. At 1 it joins the 0 and leaves two commas in a row, which must be
    // refused. At 3 it splits 37: the entry `10` gives `[0,310,7,74,`, a valid array with a number
    // too large for a byte. The last offset puts the entry at the very end, past all the filler.
    for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{3}, filler.size()}) {
      std::string text = "[" + filler.substr(0, at) + element;
      // The 9 is needed because the filler ends in a comma; with the entry itself in last place
      // only the bracket is missing.
      text += at == filler.size() ? "]" : "," + filler.substr(at) + "9]";
      // nlohmann's reader is the reference, so no entry needs a hand-written expectation, which
      // would also depend on the offset.
      const bool accepted = nlohmann::json::accept(text);
      auto span = jv::validate(text);
      ASSERT_EQ(span.has_value(), accepted) << text.substr(0, 80);
      if (!accepted) continue;

      std::vector<std::uint8_t> expected;
      bool bytes_only = true;
      for (const auto& e : nlohmann::json::parse(text)) {
        // `0.0` and `255.0` parse as floating point and so do not count as bytes. Once one element
        // fails, the flag stays false for the rest, and `expected` is no longer used.
        bytes_only = bytes_only && e.is_number_integer() && e.get<std::int64_t>() >= 0 && e.get<std::int64_t>() <= 255;
        if (bytes_only) expected.push_back(static_cast<std::uint8_t>(e.get<std::int64_t>()));
      }
      auto bytes = jv::decode_bytes(*span);
      ASSERT_EQ(bytes.has_value(), bytes_only) << element << " at " << at;
      if (bytes) {
        EXPECT_EQ(*bytes, expected) << element << " at " << at;
      }
    }
  }
  // The bad element stands in the middle, with 1400 numbers before it and more behind, and the
  // error must still name it.
  std::string wide = "[" + filler + "256," + filler + "1]";
  EXPECT_EQ(jv::decode_bytes(*jv::validate(wide)).error(), "invalid value: integer `256`, expected u8");
}

TEST(JsonView, IndexedTextWalksLikeUnindexedText) {
  // Makes the arrays long enough to get entries in the index, unlike the short `[1]` and `[]` in
  // the same text.
  std::string numbers;
  for (int i = 0; i < 3000; ++i) numbers += (i ? "," : "") + std::to_string(i % 256);
  const std::string a = "[" + numbers + "]", c = "[[" + numbers + "],[1]]";
  // Key `a` comes twice, blanks surround some separators, and the string `]}` holds closing
  // brackets. A walk that jumps by recorded ends must handle all of this like one that does not.
  const std::string text = R"({"a":)" + a + R"(, "b" : {"c":)" + c + R"(,"d":"]}"} ,"e":[],"a":7})";

  jv::Index index;
  // The same text is read with and without an index so that the two walks can be compared. The
  // first span keeps a pointer to `index`, which therefore has to stay alive while the span is in
  // use.
  auto indexed = jv::validate(text, &index);
  auto plain = jv::validate(text);
  ASSERT_TRUE(indexed && plain);
  EXPECT_EQ(indexed->index, &index);
  EXPECT_EQ(index.large.size(), 5u) << "the whole, a, b, c and c's first element";
  EXPECT_TRUE(std::is_sorted(index.large.begin(), index.large.end()));
  // Position 1 is the quote that opens the key `a`, not a bracket, so the lookup finds nothing.
  EXPECT_EQ(index.end_of(text.data() + 1), nullptr) << "only openings are recorded";

  auto texts = [](const auto& spans) {
    std::vector<std::string> out;
    for (const auto& m : spans) {
      if constexpr (std::is_same_v<std::decay_t<decltype(m)>, jv::Member>) {
        out.push_back(m.key + "=" + std::string(m.value.text));
      } else {
        out.push_back(std::string(m.text));
      }
    }
    return out;
  };
  auto top = jv::members(*indexed);
  EXPECT_EQ(texts(top), texts(jv::members(*plain)));
  // Members are listed as written, repeats included: a, b, e, a. The assertion also guards the
  // indexing that follows.
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[0].value.text, a);
  EXPECT_EQ(top[3].value.text, "7");
  auto inner = jv::members(top[1].value);
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(inner[0].value.text, c);
  EXPECT_EQ(inner[1].value.text, "\"]}\"");
  EXPECT_EQ(texts(jv::elements(inner[0].value)), (std::vector<std::string>{"[" + numbers + "]", "[1]"}));
  EXPECT_EQ(jv::element_count(top[0].value), 3000u);

  Args args("add_image", text);
  EXPECT_EQ(args.find("a")->text, "7") << "the last of a key given twice";

  // The index goes in still full from the first call, so this also checks that a refusal clears
  // old entries.
  EXPECT_FALSE(jv::validate(text + "x", &index));
  EXPECT_TRUE(index.large.empty()) << "a refused text leaves nothing behind";
}

TEST(CommandTable, HoldsEveryCommandOnce) {
  auto names = command_names();
  // Adding or removing a command changes this count; the equal size of the set shows that no name
  // is listed twice.
  ASSERT_EQ(names.size(), 39u);
  std::set<std::string_view> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), 39u);
  for (auto n : names) {
    // The bounds are lengths of names in use: add_text has 8 characters, delete_signature_file and
    // list_saved_signatures have 21.
    EXPECT_GE(n.size(), 8u) << n;
    EXPECT_LE(n.size(), 21u) << n;
  }
}

}  // namespace
}  // namespace quorvan::host
