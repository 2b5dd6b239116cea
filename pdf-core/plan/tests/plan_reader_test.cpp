/*
 * Checks the reading of an edit plan from JSON, both as text and as an already parsed value, and
 * the exact refusal wording when it does not read. A large table pairs a plan text with either the
 * expected message or a look at the resulting plan; one loop feeds the rows through
 * read_edit_plan. A second, smaller table hands over parsed values, which can hold NaN and
 * infinities. The last two tests tie the directions together: text and value must give equal
 * plans, and a plan written by json::to_text must read back equal. The tests share no mutable
 * state, so they can run in any order.
 */
#include "pdf-core/plan/plan_reader.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace quorvan::plan {
namespace {

using Check = std::function<void(const EditPlan&)>;

// One row of the text table. The refusal decides which way the row goes: when it is non-empty the
// check is never called, so a check given beside a refusal would prove nothing.
struct Case {
  std::string name;
  std::string input;    // JSON text of the whole plan
  std::string refusal;  // the exact message, or empty when the plan reads
  // May stay null: the row then asks just that the plan reads without an error.
  Check check = nullptr;
};

// A plan without pages holding one list (or member) given as JSON text.
std::string with(const std::string& key, const std::string& value) {
  // Pastes both parts in unescaped, so the value has to be JSON text itself: with("stamps",
  // "null") gives {"pages": [], "stamps": null}. The empty page list is there because a plan
  // without `pages` is refused, which would hide what the row is about.
  return R"({"pages": [], ")" + key + R"(": )" + value + "}";
}

// The order of the names is part of the expected message. This is a plain C string, so a row that
// puts a literal before it has to wrap that literal in std::string first; two pointers cannot be
// added.
const char* kObjectOpTags = "`move`, `delete`, `setText`, `setFill`, `setStroke`, `resize`";
// The tail of the message for a number that does not fit a float. Rows put "недопустимое число"
// and the number before it; in the text form even 1e400, which no double holds, is quoted as it
// was written.
const std::string kRange = ": нужно конечное число, не больше 3.4028235e38 по модулю";

// Members without their enclosing braces, so that a row can append more of them before closing the
// object. These are the eight an annotation cannot do without; contents, author and the done marks
// are left for the rows to add, and their absence is what the defaults rows test.
const std::string kAnnotation =
    R"("kind": "note", "page": 1, "x": 0.1, "y": 0.2, "width": 0, "height": 0, "color": [1, 2, 3], "opacity": 0.5)";
// Also a fragment without braces. It leaves out contents, which a callout must have, so used alone
// it is refused with "missing field `contents`"; the tip may be absent.
const std::string kCalloutBox = R"("page": 0, "x": 0.1, "y": 0.2, "width": 0.3, "height": 0.4, "color": [9, 9, 9])";

// The rows fix which fault is named when a plan has several. Object keys are read in byte order,
// not in the order written: with bad "stamps" and "annotations" the annotations are reported, and
// with a bad "x" and "page" the page is. Wrong values are reported before missing keys. Syntax
// errors give a byte counted from 1: in {"pages": x} the x is byte 11, and the 11-byte text
// {"pages": [ fails at 12, one past its end.
std::vector<Case> cases() {
  return {
      // The plan itself.
      {"empty pages", R"({"pages": []})", "",
       [](const EditPlan& p) {
         // Comparing with a default plan covers the lists as well: a key left out must leave its
         // member exactly as a fresh EditPlan has it. Pages is the one key here that cannot be
         // left out, as the next row shows.
         EXPECT_EQ(p, EditPlan{});
         EXPECT_FALSE(p.numbering);
         EXPECT_FALSE(p.crop);
       }},
      {"no pages", "{}", "missing field `pages`"},
      {"plan not a record", "null", "invalid type: null, expected struct EditPlan"},
      {"plan string", R"("plan")", R"(invalid type: string "plan", expected struct EditPlan)"},
      {"list given as null", with("stamps", "null"), "invalid type: null, expected a sequence"},
      {"list given as object", with("fills", "{}"), "invalid type: map, expected a sequence"},
      {"numbering null and crop missing", with("numbering", "null"), "",
       [](const EditPlan& p) {
         // For an optional record null means the same as a missing key. Lists are stricter: null
         // in place of one is refused as "expected a sequence".
         EXPECT_FALSE(p.numbering);
         EXPECT_FALSE(p.crop);
       }},
      {"optional record of the wrong kind", with("numbering", "5"),
       "invalid type: integer `5`, expected struct Numbering"},
      {"plan as array", R"([[[1, 2, 90]], [], [], [], [], [["a", "b"]]])", "",
       [](const EditPlan& p) {
         // A record may also be given as an array, its members by position. Pages come first and
         // fills sixth, hence the four empty lists between them. The array may stop early once the
         // required members are there, so six of eleven are enough, while twelve are refused.
         // Moving a member within the record's order would change what such arrays mean.
         ASSERT_EQ(p.pages.size(), 1u);
         EXPECT_EQ(p.pages[0], (PlannedPage{1, 2, 90}));
         ASSERT_EQ(p.fills.size(), 1u);
         EXPECT_EQ(p.fills[0], (FieldFill{"a", "b"}));
       }},
      {"plan array too short", "[]", "invalid length 0, expected struct EditPlan with 11 elements"},
      {"plan array too long", "[[], [], [], [], [], [], [], [], null, null, [], 0]",
       "invalid length 12, expected fewer elements in array"},
      {"lists read in byte order of their keys", R"({"stamps": 1, "annotations": 2, "pages": []})",
       "invalid type: integer `2`, expected a sequence"},
      {"values read before missing keys", R"({"stamps": 1})", "invalid type: integer `1`, expected a sequence"},
      {"repeated key keeps the last value", R"({"pages": 7, "pages": [[4, 5, 0]]})", "",
       [](const EditPlan& p) {
         // The first value, 7, is no list and would be refused if it were read. That the plan
         // reads shows that the later duplicate replaces the earlier one before types are looked
         // at.
         EXPECT_EQ(p.pages, (std::vector<PlannedPage>{{4, 5, 0}}));
       }},
      {"text ends early", R"({"pages": [)", "план не читается как JSON: ошибка в байте 12"},
      {"not JSON", R"({"pages": x})", "план не читается как JSON: ошибка в байте 11"},

      // PlannedPage.
      {"page object", R"({"pages": [{"source": 3, "pageIndex": 4, "rotationDeg": 270, "id": "x"}]})", "",
       [](const EditPlan& p) {
         // The unknown key "id" is skipped. The rows that follow set the limits of these numbers:
         // 2.0 and 1e2 are refused because they are written as floating point, whatever their
         // value. A rotation has to fit 16 bits and then be a multiple of 90. 450 is 5 x 90 and is
         // kept as 450, not reduced to 90; 65535 fits but leaves 15 over 728 x 90, so it is
         // refused.
         EXPECT_EQ(p.pages, (std::vector<PlannedPage>{{3, 4, 270}}));
       }},
      {"page index written 2.0", R"({"pages": [{"source": 1, "pageIndex": 2.0, "rotationDeg": 0}]})",
       "invalid type: floating point `2.0`, expected u32"},
      {"page index written 1e2", R"({"pages": [[1, 1e2, 0]]})", "invalid type: floating point `100.0`, expected u32"},
      {"negative rotation", R"({"pages": [[1, 2, -90]]})", "invalid value: integer `-90`, expected u16"},
      {"rotation beyond 16 bits", R"({"pages": [[1, 2, 70000]]})", "invalid value: integer `70000`, expected u16"},
      {"rotation 450", R"({"pages": [[1, 2, 450]]})", "",
       [](const EditPlan& p) { EXPECT_EQ(p.pages[0].rotation_deg, 450); }},
      {"rotation not a quarter turn", R"({"pages": [[1, 2, 45]]})", "поворот страницы 45 не кратен 90 градусам"},
      {"rotation 65535", R"({"pages": [{"source": 1, "pageIndex": 2, "rotationDeg": 65535}]})",
       "поворот страницы 65535 не кратен 90 градусам"},
      {"source beyond 32 bits", R"({"pages": [[4294967296, 0, 0]]})",
       "invalid value: integer `4294967296`, expected u32"},
      {"page missing rotation", R"({"pages": [{"source": 1, "pageIndex": 2}]})", "missing field `rotationDeg`"},
      {"page array too short", R"({"pages": [[1, 2]]})",
       "invalid length 2, expected struct PlannedPage with 3 elements"},
      {"page array too long", R"({"pages": [[1, 2, 0, 0]]})", "invalid length 4, expected fewer elements in array"},
      {"page as number", R"({"pages": [5]})", "invalid type: integer `5`, expected struct PlannedPage"},
      {"second page fails", R"({"pages": [[1, 2, 0], [1, true, 0]]})", "invalid type: boolean `true`, expected u32"},

      // Stamp.
      {"stamp",
       with("stamps",
            R"([{"signature": 7, "page": 2, "x": 1, "y": 0.25, "width": 0.5, "rotationDeg": -12.5,
                          "opacity": 0.75, "id": {"deep": [1, 2]}, "text": {"value": "x"}}])"),
       "",
       [](const EditPlan& p) {
         // Unknown members are skipped whatever they hold, here a nested object and a record. The
         // x is written as the integer 1: a float member takes whole numbers too, while an integer
         // member does not take 1.0.
         ASSERT_EQ(p.stamps.size(), 1u);
         EXPECT_EQ(p.stamps[0], (Stamp{7, 2, 1.0f, 0.25f, 0.5f, -12.5f, 0.75f}));
       }},
      {"stamp array", with("stamps", "[[7, 2, 0.1, 0.2, 0.3, 90, 1]]"), "",
       [](const EditPlan& p) {
         // The order in an array is signature, page, x, y, width, rotation, opacity. The
         // comparison is exact, so the decimal 0.1 has to end up as the very float that 0.1f is.
         EXPECT_EQ(p.stamps[0], (Stamp{7, 2, 0.1f, 0.2f, 0.3f, 90.0f, 1.0f}));
       }},
      {"stamp x as text", with("stamps", R"([{"signature": 1, "page": 0, "x": "0.5"}])"),
       R"(invalid type: string "0.5", expected f32)"},
      {"stamp wrong page and wrong x", with("stamps", R"([{"x": null, "page": -1}])"),
       "invalid value: integer `-1`, expected u64"},
      {"stamp wrong x and no page", with("stamps", R"([{"x": null}])"), "invalid type: null, expected f32"},
      {"stamp missing opacity", with("stamps", R"([{"signature": 1, "page": 0, "x": 0, "y": 0, "width": 1,
                                                   "rotationDeg": 0}])"),
       "missing field `opacity`"},
      {"largest page", with("stamps", "[[0, 18446744073709551615, 0, 0, 0, 0, 0]]"), "",
       [](const EditPlan& p) { EXPECT_EQ(p.stamps[0].page, std::numeric_limits<std::uint64_t>::max()); }},
      {"page beyond 64 bits", with("stamps", "[[0, 18446744073709551616, 0, 0, 0, 0, 0]]"),
       "invalid type: floating point `18446744073709551616.0`, expected u64"},

      // Numbers no float holds.
      {"number beyond double", with("stamps", "[[0, 0, 1e400, 0, 0, 0, 0]]"), "недопустимое число 1e400" + kRange},
      {"negative number beyond double", with("crop", "[0, -1e999, 0, 0, false, 0, 0]"),
       "недопустимое число -1e999" + kRange},
      {"number beyond float", with("stamps", "[[0, 0, 0, 0, 1e39, 0, 0]]"), "недопустимое число 1e39" + kRange},
      {"largest float", with("stamps", "[[0, 0, 3.4028235e38, -3.4028235e38, 1e-50, 0, 0]]"), "",
       [](const EditPlan& p) {
         // 3.4028235e38 lies slightly above FLT_MAX as a double and becomes FLT_MAX when rounded
         // to a float. The limit therefore applies to the rounded value; a plain comparison of the
         // double with FLT_MAX would refuse the number that the message itself names as the
         // largest.
         EXPECT_EQ(p.stamps[0].x, FLT_MAX);
         EXPECT_EQ(p.stamps[0].y, -FLT_MAX);
         // Too small is not an error: 1e-50 is below the smallest float above zero and reads as 0.
         // Only the large end is refused.
         EXPECT_EQ(p.stamps[0].width, 0.0f);
       }},

      // Markup and the name enumerations.
      {"markup", with("markups", R"([{"kind": "cover", "page": 3, "x": 0.1, "y": 0.2, "width": 0.3, "height": 0.4,
                                     "color": [255, 0, 128], "opacity": 1}])"),
       "",
       [](const EditPlan& p) {
         EXPECT_EQ(p.markups[0], (Markup{MarkupKind::Cover, 3, 0.1f, 0.2f, 0.3f, 0.4f, {255, 0, 128}, 1.0f}));
       }},
      {"markup kind as object", with("markups", R"([[{"cover": null}, 0, 0, 0, 0, 0, [0, 0, 0], 1],
                                                   ["strike", 0, 0, 0, 0, 0, [0, 0, 0], 1]])"),
       "",
       [](const EditPlan& p) {
         // A name may be given as text or as an object with that name as its single key and null
         // as the value. An empty object, two keys or a value other than null are refused in the
         // rows below, and an unknown name is reported before its value is looked at.
         EXPECT_EQ(p.markups[0].kind, MarkupKind::Cover);
         EXPECT_EQ(p.markups[1].kind, MarkupKind::Strike);
       }},
      {"markup kind object with a value", with("markups", R"([[{"cover": {}}, 0, 0, 0, 0, 0, [0, 0, 0], 1]])"),
       "invalid type: map, expected unit variant"},
      {"markup kind empty object", with("markups", R"([[{}, 0, 0, 0, 0, 0, [0, 0, 0], 1]])"),
       "invalid value: map, expected map with a single key"},
      {"markup kind two keys", with("markups", R"([[{"cover": null, "strike": null}, 0, 0, 0, 0, 0, [0, 0, 0], 1]])"),
       "invalid value: map, expected map with a single key"},
      {"markup kind capitalised", with("markups", R"([["Cover", 0, 0, 0, 0, 0, [0, 0, 0], 1]])"),
       "unknown variant `Cover`, expected one of `highlight`, `underline`, `strike`, `cover`"},
      {"markup kind object with unknown name", with("markups", R"([[{"box": 1}, 0, 0, 0, 0, 0, [0, 0, 0], 1]])"),
       "unknown variant `box`, expected one of `highlight`, `underline`, `strike`, `cover`"},
      {"markup kind number", with("markups", R"([[3, 0, 0, 0, 0, 0, [0, 0, 0], 1]])"),
       "invalid type: integer `3`, expected enum MarkupKind"},
      {"colour too short", with("markups", R"([["cover", 0, 0, 0, 0, 0, [255, 0], 1]])"),
       "invalid length 2, expected an array of length 3"},
      {"colour too long", with("markups", R"([["cover", 0, 0, 0, 0, 0, [1, 2, 3, 4], 1]])"),
       "invalid length 4, expected fewer elements in array"},
      {"colour byte too big", with("markups", R"([["cover", 0, 0, 0, 0, 0, [256, 0, 0], 1]])"),
       "invalid value: integer `256`, expected u8"},
      {"colour as text", with("markups", R"([["cover", 0, 0, 0, 0, 0, "red", 1]])"),
       R"(invalid type: string "red", expected an array of length 3)"},

      // ObjectEdit and ObjectOp.
      {"move in both forms", with("objects", R"([{"page": 1, "object": 2, "op": {"kind": "move", "dx": 1, "dy": 2}},
                                                 [1, 2, ["move", 1, 2]]])"),
       "",
       [](const EditPlan& p) {
         // Both rows describe the same move. In the array form the kind stands first and the
         // fields follow in order; lengths in the messages count the fields after the kind, so
         // ["move", 1] has length 1, not 2.
         ASSERT_EQ(p.objects.size(), 2u);
         EXPECT_EQ(p.objects[0], p.objects[1]);
         EXPECT_EQ(p.objects[0].op.edit, (decltype(ObjectOp::edit){ObjectOp::Move{1, 2}}));
         EXPECT_EQ(p.objects[0].object, 2u);
       }},
      {"move too short", with("objects", R"([[0, 0, ["move", 1]]])"),
       "invalid length 1, expected struct variant ObjectOp::Move with 2 elements"},
      {"move too long", with("objects", R"([[0, 0, ["move", 1, 2, 3]]])"),
       "invalid length 3, expected fewer elements in array"},
      {"delete skips other keys", with("objects", R"([[0, 0, {"kind": "delete", "id": 7}], [0, 1, ["delete"]]])"), "",
       [](const EditPlan& p) {
         // The two forms differ in strictness: the object form skips a stray "id", but the array
         // form has no names to skip by, so ["delete", 1] is refused as too long.
         EXPECT_TRUE(std::holds_alternative<ObjectOp::Delete>(p.objects[0].op.edit));
         EXPECT_TRUE(std::holds_alternative<ObjectOp::Delete>(p.objects[1].op.edit));
       }},
      {"delete with a field", with("objects", R"([[0, 0, ["delete", 1]]])"),
       "invalid length 1, expected fewer elements in array"},
      {"op without kind", with("objects", R"([[0, 0, {"dx": 1}]])"), "missing field `kind`"},
      {"op empty array", with("objects", R"([[0, 0, []]])"), "missing field `kind`"},
      {"op unknown kind", with("objects", R"([[0, 0, {"kind": "hide"}]])"),
       std::string("unknown variant `hide`, expected one of ") + kObjectOpTags},
      {"op kind not text", with("objects", R"([[0, 0, {"kind": 5}]])"),
       "invalid type: integer `5`, expected variant identifier"},
      {"op as text", with("objects", R"([{"page": 0, "object": 0, "op": "move"}])"),
       R"(invalid type: string "move", expected internally tagged enum ObjectOp)"},
      {"set fill alpha too big", with("objects", R"([[0, 0, {"kind": "setFill", "color": [1, 2, 3], "alpha": 300}]])"),
       "invalid value: integer `300`, expected u8"},
      {"set stroke without width",
       with("objects", R"([[0, 0, {"kind": "setStroke", "color": [0, 0, 0], "alpha": 255}]])"),
       "missing field `width`"},
      {"every other op", with("objects", R"([[0, 0, {"kind": "setText", "text": "Привет"}],
                                             [0, 1, ["setFill", [1, 2, 3], 4]],
                                             [0, 2, {"kind": "setStroke", "width": 1.5, "alpha": 9, "color": [4, 5, 6]}],
                                             [0, 3, ["resize", 10, 20.5]]])"),
       "",
       [](const EditPlan& p) {
         // Stops here on a wrong count, since indexing past the end below would be undefined. The
         // text carries Cyrillic to show that UTF-8 passes through unchanged.
         ASSERT_EQ(p.objects.size(), 4u);
         EXPECT_EQ(std::get<ObjectOp::SetText>(p.objects[0].op.edit).text, "Привет");
         EXPECT_EQ(std::get<ObjectOp::SetFill>(p.objects[1].op.edit), (ObjectOp::SetFill{{1, 2, 3}, 4}));
         // The keys stand in another order in the text than the members in the struct: the object
         // form goes by name, so colour, alpha and width still land in their places.
         EXPECT_EQ(std::get<ObjectOp::SetStroke>(p.objects[2].op.edit), (ObjectOp::SetStroke{{4, 5, 6}, 9, 1.5f}));
         EXPECT_EQ(std::get<ObjectOp::Resize>(p.objects[3].op.edit), (ObjectOp::Resize{10, 20.5f}));
       }},
      {"object edit missing op", with("objects", R"([{"page": 0, "object": 0}])"), "missing field `op`"},

      // Annotation.
      {"annotation defaults", with("annotations", "[{" + kAnnotation + "}]"), "",
       [](const EditPlan& p) {
         const auto& a = p.annotations.at(0);
         EXPECT_EQ(a.kind, AnnotationKind::Note);
         EXPECT_EQ(a.page, 1u);
         EXPECT_EQ(a.color, (Color{1, 2, 3}));
         EXPECT_EQ(a.opacity, 0.5f);
         // Left out, the contents become an empty string, but null is refused for them. The author
         // is an optional: null and a missing key both leave it unset.
         EXPECT_EQ(a.contents, "");
         EXPECT_FALSE(a.author);
       }},
      {"annotation author under its Russian key",
       with("annotations", "[{" + kAnnotation + R"(, "contents": "Текст", "автор": "Анна", "сделано": true})" + "]"),
       "",
       [](const EditPlan& p) {
         // "автор" is a second name of the author member, and giving both names is refused as a
         // duplicate. The done mark has a Russian key as well.
         EXPECT_EQ(p.annotations.at(0).contents, "Текст");
         EXPECT_EQ(p.annotations.at(0).author, "Анна");
         EXPECT_TRUE(p.annotations.at(0).done);
         // A comment marked done without a time keeps the time unset; the reader does not fill one
         // in.
         EXPECT_FALSE(p.annotations.at(0).done_at);
       }},
      {"annotation and callout done marks",
       R"({"pages": [], "stamps": [], "markups": [], "annotations": [{)" + kAnnotation +
           R"(, "сделано": true, "сделалКогда": 1704164645000}], "callouts": [{"page": 0, "x": 0, "y": 0,)"
           R"( "width": 1, "height": 1, "color": [0, 0, 0], "contents": "c", "сделано": true, "сделалКогда": 5}]})",
       "",
       [](const EditPlan& p) {
         EXPECT_TRUE(p.annotations.at(0).done);
         // The number is beyond 4294967295, so it would be cut or refused if the member were
         // narrowed to 32 bits.
         EXPECT_EQ(p.annotations.at(0).done_at, 1704164645000u);
         EXPECT_TRUE(p.callouts.at(0).done);
         EXPECT_EQ(p.callouts.at(0).done_at, 5u);
       }},
      {"annotation not done by default", with("annotations", "[{" + kAnnotation + "}]"), "",
       [](const EditPlan& p) { EXPECT_FALSE(p.annotations.at(0).done); }},
      {"annotation done mark not a flag", with("annotations", "[{" + kAnnotation + R"(, "сделано": 1})" + "]"),
       "invalid type: integer `1`, expected a boolean"},
      {"annotation author null", with("annotations", "[{" + kAnnotation + R"(, "author": null})" + "]"), "",
       [](const EditPlan& p) { EXPECT_FALSE(p.annotations.at(0).author); }},
      {"annotation both author keys",
       with("annotations", "[{" + kAnnotation + R"(, "author": "A", "автор": "Б"})" + "]"), "duplicate field `author`"},
      {"annotation contents null", with("annotations", "[{" + kAnnotation + R"(, "contents": null})" + "]"),
       "invalid type: null, expected a string"},
      {"annotation array without contents", with("annotations", R"([["square", 0, 0, 0, 1, 1, [0, 0, 0], 1]])"), "",
       [](const EditPlan& p) {
         // Eight elements are enough here because contents and what follows have defaults. With
         // seven the message still names twelve, the full number of members and not the least that
         // is accepted.
         EXPECT_EQ(p.annotations.at(0).kind, AnnotationKind::Square);
         EXPECT_EQ(p.annotations.at(0).contents, "");
       }},
      {"annotation array too short", with("annotations", R"([["note", 0, 0, 0, 1, 1, [0, 0, 0]]])"),
       "invalid length 7, expected struct Annotation with 12 elements"},
      {"annotation unknown kind", with("annotations", R"([["strike", 0, 0, 0, 1, 1, [0, 0, 0], 1]])"),
       "unknown variant `strike`, expected one of `highlight`, `underline`, `strikeout`, `squiggly`, `note`, "
       "`square`"},

      // FieldFill.
      {"fills", with("fills", R"([{"name": "a.b", "value": "да"}, ["c", ""]])"), "",
       [](const EditPlan& p) {
         // Objects and arrays may be mixed within one list. An empty value is kept as a fill of
         // its own and is not taken for a missing one.
         EXPECT_EQ(p.fills, (std::vector<FieldFill>{{"a.b", "да"}, {"c", ""}}));
       }},
      {"fill missing value", with("fills", R"([{"name": "a"}])"), "missing field `value`"},
      {"fill value not text", with("fills", R"([["a", 1]])"), "invalid type: integer `1`, expected a string"},

      // Ink.
      {"ink array with defaults", with("inks", R"([[0, [[[0.1, 0.1], [0.2, 0.2]]], [0, 0, 0], 2]])"), "",
       [](const EditPlan& p) {
         // The nesting is ink, strokes, stroke, point: one stroke of two points here, each point a
         // pair of exactly two numbers.
         const auto& ink = p.inks.at(0);
         EXPECT_EQ(ink.strokes, (std::vector<Stroke>{{{0.1f, 0.1f}, {0.2f, 0.2f}}}));
         EXPECT_EQ(ink.width, 2.0f);
         // An ink without opacity is fully opaque, not invisible. The default stands in for a
         // missing key alone; an explicit null is refused.
         EXPECT_EQ(ink.opacity, 1.0f);
         EXPECT_FALSE(ink.closed);
       }},
      {"ink object", with("inks", R"([{"page": 4, "strokes": [], "color": [1, 1, 1], "width": 1, "opacity": 0.5,
                                       "closed": true}])"),
       "",
       [](const EditPlan& p) {
         // An ink without strokes is accepted by the reader, so code that uses the plan can meet
         // one.
         EXPECT_EQ(p.inks.at(0), (Ink{4, {}, {1, 1, 1}, 1.0f, 0.5f, true}));
       }},
      {"ink opacity null", with("inks", R"([{"page": 0, "strokes": [], "color": [0, 0, 0], "width": 1,
                                             "opacity": null}])"),
       "invalid type: null, expected f32"},
      {"ink point too short", with("inks", R"([[0, [[[0.1]]], [0, 0, 0], 2]])"),
       "invalid length 1, expected an array of length 2"},
      {"ink point not finite", with("inks", R"([[0, [[[0.1, 1e300]]], [0, 0, 0], 2]])"),
       "недопустимое число 1e300" + kRange},
      {"ink stroke not a list", with("inks", R"([[0, [5], [0, 0, 0], 2]])"),
       "invalid type: integer `5`, expected a sequence"},

      // Callout.
      {"callout without tip", with("callouts", "[{" + kCalloutBox + R"(, "contents": "Смотрите"})" + "]"), "",
       [](const EditPlan& p) {
         const auto& c = p.callouts.at(0);
         EXPECT_FALSE(c.tip);
         EXPECT_FALSE(c.author);
         EXPECT_EQ(c.contents, "Смотрите");
         EXPECT_EQ(c.height, 0.4f);
         EXPECT_FALSE(c.size_pt);
       }},
      {"text box with its size", with("callouts", "[{" + kCalloutBox + R"(, "contents": "Да", "sizePt": 18})" + "]"),
       "", [](const EditPlan& p) { EXPECT_EQ(p.callouts.at(0).size_pt, 18.0f); }},
      {"callout with tip and author",
       with("callouts", "[{" + kCalloutBox + R"(, "contents": "", "tip": [0.5, 0.6], "автор": "Я"})" + "]"), "",
       [](const EditPlan& p) {
         EXPECT_EQ(p.callouts.at(0).tip, (FractionPoint{0.5f, 0.6f}));
         // The Russian key works for callouts too. The row below that gives both names has 5 under
         // "author" and is refused for that type, not as a duplicate: "author" sorts before
         // "автор" in bytes, so its bad value is met first.
         EXPECT_EQ(p.callouts.at(0).author, "Я");
       }},
      {"callout without contents", with("callouts", "[{" + kCalloutBox + "}]"), "missing field `contents`"},
      {"callout array of five", with("callouts", "[[0, 0.1, 0.2, 0.3, 0.4]]"),
       "invalid length 5, expected struct Callout with 12 elements"},
      {"callout array of eight", with("callouts", R"([[0, 0.1, 0.2, 0.3, 0.4, null, [1, 2, 3], "x"]])"), "",
       [](const EditPlan& p) {
         // The tip stands sixth, before the colour, so an array needs null there to keep the
         // colour and the contents in place. Eight elements are therefore the least a callout
         // array can have, though an object may simply leave the tip out.
         EXPECT_FALSE(p.callouts.at(0).tip);
         EXPECT_FALSE(p.callouts.at(0).author);
         EXPECT_EQ(p.callouts.at(0).color, (Color{1, 2, 3}));
       }},
      {"callout both author keys",
       with("callouts", "[{" + kCalloutBox + R"(, "contents": "", "автор": "Б", "author": 5})" + "]"),
       "invalid type: integer `5`, expected a string"},

      // Comments of the file.
      {"file comment defaults", with("fileComments", R"([{"page": 1, "index": 4, "kind": "callout"}])"), "",
       [](const EditPlan& p) {
         // Page, index and kind are enough; the changes stay at their defaults. An edit that
         // changes nothing is thus a valid one to read.
         EXPECT_EQ(p.file_comments.at(0), (FileCommentEdit{1, 4, FileCommentKind::Callout}));
       }},
      {"file comment every change",
       with("fileComments", R"([{"page": 0, "index": 2, "kind": "note", "nm": "n-1", "contents": "Новое",)"
                            R"( "сделано": false, "сделалКогда": 7, "автор": "Анна", "remove": true}])"),
       "",
       [](const EditPlan& p) {
         // Changes given together with a removal are all kept. The reader does not settle which of
         // them wins.
         const auto& c = p.file_comments.at(0);
         EXPECT_EQ(c.nm, "n-1");
         EXPECT_EQ(c.contents, "Новое");
         EXPECT_EQ(c.done, false);  // open again, not left alone
         EXPECT_EQ(c.done_at, 7u);
         EXPECT_EQ(c.author, "Анна");
         EXPECT_TRUE(c.remove);
       }},
      {"file comment of another kind", with("fileComments", R"([{"page": 0, "index": 0, "kind": "highlight"}])"),
       "unknown variant `highlight`, expected one of `note`, `callout`"},
      {"file comment named by a path", with("fileComments", R"([{"page": 0, "index": "/Annots/0", "kind": "note"}])"),
       "invalid type: string \"/Annots/0\", expected u32"},
      {"file comment without index", with("fileComments", R"([{"page": 0, "kind": "note"}])"), "missing field `index`"},

      // Numbering.
      {"numbering", with("numbering", R"({"place": "bottomCenter", "format": "{n} из {всего}", "start": 1,
                                         "from": 0, "to": 9, "sizePt": 10, "marginPt": 24.5, "color": [0, 0, 0]})"),
       "",
       [](const EditPlan& p) {
         // The optional is dereferenced next, which is undefined when it is empty, so this has to
         // be an ASSERT.
         ASSERT_TRUE(p.numbering);
         EXPECT_EQ(*p.numbering,
                   (Numbering{NumberPlace::BottomCenter, "{n} из {всего}", 1, 0, 9, 10.0f, 24.5f, {0, 0, 0}}));
       }},
      {"numbering start negative", with("numbering", R"(["topLeft", "{n}", -1, 0, 0, 9, 20, [0, 0, 0]])"),
       "invalid value: integer `-1`, expected u32"},
      {"numbering unknown place", with("numbering", R"(["middle", "{n}", 1, 0, 0, 9, 20, [0, 0, 0]])"),
       "unknown variant `middle`, expected one of `topLeft`, `topCenter`, `topRight`, `bottomLeft`, "
       "`bottomCenter`, `bottomRight`"},
      {"numbering missing color", with("numbering", R"(["topRight", "{n}", 1, 0, 0, 9, 20])"),
       "invalid length 7, expected struct Numbering with 8 elements"},

      // Crop.
      {"crop", with("crop", R"({"left": 0.1, "right": 0.2, "top": 0.3, "bottom": 0.4, "byContent": true,
                               "from": 2, "to": 5})"),
       "",
       [](const EditPlan& p) {
         ASSERT_TRUE(p.crop);
         // The order is left, right, top, bottom. Four different fractions are used so that two
         // swapped sides would show.
         EXPECT_EQ(*p.crop, (Crop{0.1f, 0.2f, 0.3f, 0.4f, true, 2, 5}));
       }},
      {"crop by content as number", with("crop", "[0, 0, 0, 0, 1, 0, 0]"),
       "invalid type: integer `1`, expected a boolean"},
      {"crop missing to", with("crop", R"({"left": 0, "right": 0, "top": 0, "bottom": 0, "byContent": false,
                                          "from": 0})"),
       "missing field `to`"},
  };
}

// Runs the table in one test, so the trace with the row's name is what tells which row failed. A
// row that reads where it should be refused, or the reverse, ends the whole test there and the
// later rows do not run; a wrong message or a failed EXPECT in a check lets the loop go on.
TEST(PlanReader, TextCases) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    const PlanRead r = read_edit_plan(c.input);
    if (c.refusal.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error();
      // An ASSERT inside a check returns from the check alone, so after it fails the loop still
      // goes on to the next row.
      if (c.check) c.check(*r);
    } else {
      ASSERT_FALSE(r.has_value());
      // Compared whole, down to the backquotes and the order of the names, so rewording a message
      // means changing its rows here.
      EXPECT_EQ(r.error(), c.refusal);
    }
  }
}

// The value form: what a caller that parsed the request already hands over, including values no JSON
// text can carry.
TEST(PlanReader, ParsedValueCases) {
  using nlohmann::json;
  // JSON has no spelling for NaN or the infinities, so these two reach the reader through a parsed
  // value alone.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct ValueCase {
    std::string name;
    json input;
    std::string refusal;
  };
  // Braces build the JSON directly: pairs that start with a string become an object, other lists
  // an array. Empty lists are spelt json::array(), since empty braces do not make an array. Whole
  // numbers from C++ literals are stored as signed, while the parser stores non-negative ones as
  // unsigned, so the last two rows prove that the reader takes both kinds and still refuses a
  // negative. A NaN page is refused for its type, not for its range, because a page is no float
  // member.
  const std::vector<ValueCase> value_cases = {
      {"stamp x NaN",
       {{"pages", json::array()}, {"stamps", {{0, 0, nan, 0, 0, 0, 0}}}},
       "недопустимое число NaN" + kRange},
      {"ink width infinite",
       {{"pages", json::array()}, {"inks", {{0, json::array(), {0, 0, 0}, inf}}}},
       "недопустимое число inf" + kRange},
      {"crop left minus infinity",
       {{"pages", json::array()}, {"crop", {-inf, 0, 0, 0, false, 0, 0}}},
       "недопустимое число -inf" + kRange},
      {"page as NaN",
       {{"pages", json::array()}, {"stamps", {{0, nan, 0, 0, 0, 0, 0}}}},
       "invalid type: floating point `NaN`, expected u64"},
      {"signed integers", {{"pages", {{1, 2, 180}}}}, ""},
      {"negative signed integer", {{"pages", {{1, -2, 180}}}}, "invalid value: integer `-2`, expected u32"},
  };
  for (const auto& c : value_cases) {
    SCOPED_TRACE(c.name);
    // The argument is a json here, not a string, so this takes the form of the reader that does no
    // parsing.
    const PlanRead r = read_edit_plan(c.input);
    if (c.refusal.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.refusal);
    }
  }
}

// One text goes in twice, directly and parsed beforehand, and has to give the same plan. It mixes
// array and object records, one of each within the page list, so both ways of reading a record are
// covered.
TEST(PlanReader, BothFormsReadAlike) {
  const std::string text = R"({"pages": [[1, 0, 90], {"source": 2, "pageIndex": 3, "rotationDeg": 0}],
      "stamps": [[5, 1, 0.5, 0.5, 0.2, 15, 0.9]],
      "objects": [{"page": 0, "object": 4, "op": {"kind": "delete"}}],
      "callouts": [[1, 0.1, 0.2, 0.3, 0.4, [0.9, 0.9], [255, 0, 0], "Здесь"]],
      "numbering": ["bottomRight", "{n}", 1, 0, 1, 9, 20, [0, 0, 0]]})";
  const PlanRead from_text = read_edit_plan(text);
  const PlanRead from_value = read_edit_plan(nlohmann::json::parse(text));
  ASSERT_TRUE(from_text.has_value()) << from_text.error();
  ASSERT_TRUE(from_value.has_value()) << from_value.error();
  EXPECT_EQ(*from_text, *from_value);
  // Two equal plans could both have lost the same data. These two checks pin down some of the
  // content, so that equality alone does not carry the test.
  EXPECT_EQ(from_text->pages.size(), 2u);
  EXPECT_EQ(from_text->callouts.at(0).contents, "Здесь");
}

// The tables drive the writer too: a plan written by them reads back the same.
TEST(PlanReader, WrittenPlanReadsBack) {
  // Values here are chosen to differ from the defaults where a loss should show: an optional
  // member the writer dropped would read back as its default. A member newly added to the plan
  // needs such a value here too, or its loss goes unnoticed.
  EditPlan plan;
  plan.pages = {{1, 2, 90}, {3, 0, 0}};
  // Fractions such as 0.1f have no exact decimal of a few digits, so the writer has to put out
  // enough digits for the same float to come back; the final comparison allows no tolerance.
  plan.stamps = {{7, 1, 0.1f, 0.2f, 0.3f, -45.5f, 0.8f}};
  plan.markups = {{MarkupKind::Underline, 0, 0.1f, 0.2f, 0.3f, 0.4f, {1, 2, 3}, 0.5f}};
  // One edit of each operation the table above reads, since each is written with its own kind and
  // fields. The quotes inside the text make the writer escape them.
  plan.objects = {{0, 1, {ObjectOp::Move{1.5f, -2}}},
                  {0, 2, {ObjectOp::Delete{}}},
                  {1, 3, {ObjectOp::SetText{"текст \"в кавычках\""}}},
                  {1, 4, {ObjectOp::SetFill{{9, 8, 7}, 255}}},
                  {1, 5, {ObjectOp::SetStroke{{1, 1, 1}, 10, 0.25f}}},
                  {1, 6, {ObjectOp::Resize{100, 50}}}};
  // One annotation with an author and one without, so that both the set and the unset optional go
  // through the writer.
  plan.annotations = {{AnnotationKind::Squiggly, 1, 0, 0, 1, 1, {0, 0, 255}, 1, "note", "Анна"},
                      {AnnotationKind::Note, 0, 0.5f, 0.5f, 0, 0, {0, 0, 0}, 1, "", std::nullopt}};
  plan.fills = {{"name", "да"}};
  // The second stroke is empty on purpose: it has to come back as an empty stroke and not vanish,
  // or the stroke count would change.
  plan.inks = {{1, {{{0.1f, 0.2f}, {0.3f, 0.4f}}, {}}, {5, 5, 5}, 2.5f, 0.3f, true}};
  plan.callouts = {{0, 0.1f, 0.2f, 0.3f, 0.4f, FractionPoint{0.7f, 0.8f}, {1, 2, 3}, "c", std::nullopt}};
  plan.numbering = Numbering{NumberPlace::TopRight, "{n}/{всего}", 5, 0, 1, 11, 18, {3, 3, 3}};
  plan.crop = Crop{0.01f, 0.02f, 0.03f, 0.04f, false, 0, 1};
  // The first edit sets its optionals; the second leaves them unset except for done, which is set
  // to false. False and unset are different here, so the writer must not drop a false mark as if
  // it were a default.
  plan.file_comments = {
      {1, 3, FileCommentKind::Note, "nm", "новый текст", true, 9, "Анна", false},
      {0, 0, FileCommentKind::Callout, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, true}};

  const std::string text = json::to_text(plan);
  const PlanRead back = read_edit_plan(text);
  // Prints the written text beside the refusal, because the fault may lie in the writer as well as
  // in the reader.
  ASSERT_TRUE(back.has_value()) << back.error() << "\n" << text;
  EXPECT_EQ(*back, plan);
}

}  // namespace
}  // namespace quorvan::plan
