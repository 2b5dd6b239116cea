/*
 * Checks the repair that turns the states of check boxes and radio buttons from strings, as in
 * /AS(/Yes), into names, as in /AS/Yes, inside finished PDF bytes. The repair works in place and
 * keeps the length, because the file's cross-reference data points to objects by byte offset. The
 * first group of tests runs it on short handwritten objects and looks at the counts, the bytes and
 * the question of whether a button is still unresolved. The second group takes the whole road:
 * PDFium opens, fills and saves a form, the repair runs on the saved bytes, and qpdf reads the
 * result.
 */
#include "pdf-core/document/open_layer.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/forms/button_state_repair.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "base/text/unicode.h"
#include "pdf-core/document/open.h"
#include "pdf-core/save/save_bytes.h"
#include "pdf-core/pdf/pdfium_api.h"
#include "pdf-core/pdf/pdfium_loader.h"
#include "pdf-core/pdf/read_text.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

std::string obj(int n, const std::string& body) { return std::to_string(n) + " 0 obj\n" + body + "\nendobj\n"; }

// Takes a copy because the repair edits its argument; the report is dropped, so use this where the
// bytes alone matter.
std::string repaired(std::string bytes) {
  fix_button_states(bytes);
  return bytes;
}

TEST(ButtonStates, RewritesStringsIntoNamesInPlace) {
  const std::string ap = "/AP<</N<</Off 5 0 R/Yes 6 0 R>>>>";
  // The on-state here is On, so a button that says Yes has to change to the name its appearance
  // knows.
  const std::string on_ap = "/AP<</N<</Off 5 0 R/On 6 0 R>>>>";
  // The name is shorter than the string and blanks fill the gap: /AS(/Yes) takes 9 bytes, /AS/Yes
  // 7, so two blanks follow. With /AS/On there are three. The on-state is taken from the
  // appearance where it is written out in the object; otherwise the string's own text becomes the
  // name.
  struct Case {
    const char* name;
    std::string body, want;
  } cases[] = {
      {"checked", "<</FT/Btn/AS(/Yes)/V(/Yes)" + ap + ">>", "<</FT/Btn/AS/Yes  /V/Yes  " + ap + ">>"},
      {"cleared", "<</FT/Btn/AS(/Off)" + ap + ">>", "<</FT/Btn/AS/Off  " + ap + ">>"},
      {"OFF in capitals", "<</FT/Btn/AS(OFF)" + on_ap + ">>", "<</FT/Btn/AS/Off " + on_ap + ">>"},
      {"on-state from the appearance", "<</FT/Btn/AS(/Yes)" + on_ap + ">>", "<</FT/Btn/AS/On   " + on_ap + ">>"},
      {"no appearance", "<</FT/Btn/AS(/Yes)>>", "<</FT/Btn/AS/Yes  >>"},
      {"appearance by reference", "<</FT/Btn/AS(/Yes)/AP<</N 12 0 R>>>>", "<</FT/Btn/AS/Yes  /AP<</N 12 0 R>>>>"},
      {"blank in the field type", "<</FT /Btn/V(Yes)>>", "<</FT /Btn/V/Yes >>"},
      {"blanks before the string are room", "<</FT/Btn/AS (Yes)>>", "<</FT/Btn/AS/Yes  >>"},
      {"line break: no entry", "<</FT/Btn/AS\n(Yes)>>", "<</FT/Btn/AS\n(Yes)>>"},
      {"longer name is another key", "<</FT/Btn/ASx(Yes)>>", "<</FT/Btn/ASx(Yes)>>"},
      {"names stay", "<</FT/Btn/AS/Yes/V /Off" + ap + ">>", "<</FT/Btn/AS/Yes/V /Off" + ap + ">>"},
      {"not a button", "<</FT/Tx/V(/Yes)>>", "<</FT/Tx/V(/Yes)>>"},
      {"unclosed string", "<</FT/Btn/AS(/Yes>>", "<</FT/Btn/AS(/Yes>>"},
      // A radio group's field has no appearance: its chosen button keeps its name.
      {"radio field value", "<</FT/Btn/Ff 49152/V(/Choice2)>>", "<</FT/Btn/Ff 49152/V/Choice2  >>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = "%PDF-1.7\n" + obj(1, c.body) + "trailer\n";
    const std::string after = repaired(before);
    EXPECT_EQ(after, "%PDF-1.7\n" + obj(1, c.want) + "trailer\n");
    // A change in size would shift the objects behind this one and make their recorded offsets
    // wrong.
    EXPECT_EQ(after.size(), before.size());
  }
}

TEST(ButtonStates, LongOnStateTakesTheRoomOfTheDate) {
  // /AS/Choice1 needs 11 bytes, but /AS(/Yes) has just 9.
  const std::string ap = "/AP<</N<</Choice1 5 0 R/Off 6 0 R>>>>";
  // Without a date entry there is no room: the string stays and the save must be refused.
  std::string bare = obj(1, "<</FT/Btn/AS(/Yes)" + ap + ">>");
  const auto r = fix_button_states(bare);
  EXPECT_EQ(r.rewritten, 0u);
  // The report counts entries that had to stay as strings; the bytes keep the old entry and are
  // not cut short.
  EXPECT_EQ(r.left, 1u);
  EXPECT_NE(bare.find("/AS(/Yes)"), std::string::npos);
  EXPECT_TRUE(button_states_unresolved(bare));

  struct Case {
    const char* name;
    std::string body, want;
  } cases[] = {
      // The 9 bytes of the entry and the 21 of the date give 30: the 11 of /AS/Choice1 and 19 blanks.
      {"date after", "<</FT/Btn/AS(/Yes)/T(a)/M(D:20240101000000Z)" + ap + ">>",
       "<</FT/Btn/AS/Choice1" + std::string(19, ' ') + "/T(a)" + ap + ">>"},
      {"date before", "<</FT/Btn/M(D:20240101000000Z)/T(a)/AS(/Yes)" + ap + ">>",
       "<</FT/Btn/T(a)/AS/Choice1" + std::string(19, ' ') + ap + ">>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second object shows that nothing behind the repaired one moves.
    std::string bytes = "%PDF-1.7\n" + obj(1, c.body) + obj(2, "<</Type/Page>>");
    const std::string tail = obj(2, "<</Type/Page>>");
    const std::size_t size = bytes.size();
    EXPECT_EQ(fix_button_states(bytes).rewritten, 1u);
    // The date entry is given up for its room. What stood between it and the state, here /T(a), is
    // moved and kept: to the right when the date came after, to the left when it came before.
    EXPECT_EQ(bytes, "%PDF-1.7\n" + obj(1, c.want) + tail);
    EXPECT_EQ(bytes.size(), size);
    EXPECT_FALSE(button_states_unresolved(bytes));
  }
}

// The file holds a backslash before the inner parenthesis, so the string does not end there. There
// would be room in the date, yet neither entry is touched and the button is reported as left.
TEST(ButtonStates, EscapedParenthesisIsLeftWhole) {
  std::string bytes = obj(1, "<</FT/Btn/AS(/Ye\\)s)/M(D:20240101000000Z)>>");
  const std::string before = bytes;
  EXPECT_EQ(fix_button_states(bytes).left, 1u);
  EXPECT_EQ(bytes, before);
  EXPECT_TRUE(button_states_unresolved(bytes));
}

TEST(ButtonStates, KidsInheritTheFieldTypeFromTheirParents) {
  const std::string kid_ap = "/AP<</N<</Off 9 0 R/Yes 10 0 R>>>>";
  // Objects 3 to 6 form a tree three levels deep in which just the top has a field type. Object 6
  // finds it by way of 5 and then 3. Objects 7 and 8 are text fields, 11 and 12 are each other's
  // parent, and 13 names a parent that is missing.
  const std::string bytes = "%PDF-1.7\n" + obj(3, "<</FT/Btn/T(group)/Kids[4 0 R 5 0 R]>>") +
                            obj(4, "<</Type/Annot/Subtype/Widget/Parent 3 0 R/AS(/Yes)/V(/Yes)" + kid_ap + ">>") +
                            obj(5, "<</Parent 3 0 R/Kids[6 0 R]>>") +
                            obj(6, "<</Subtype/Widget/Parent 5 0 R/AS(/Off)>>") + obj(7, "<</FT/Tx/Kids[8 0 R]>>") +
                            obj(8, "<</Parent 7 0 R/V(/Yes)>>") + obj(11, "<</Parent 12 0 R/AS(/Yes)>>") +
                            obj(12, "<</Parent 11 0 R>>") + obj(13, "<</Parent 99 0 R/AS(/Yes)>>") + "trailer\n";
  const auto spans = button_field_spans(bytes);
  ASSERT_EQ(spans.size(), 4u);  // the field, its widget, the middle node and the grandchild
  std::string fixed = bytes;
  const auto r = fix_button_states(fixed);
  // Entries are counted, not objects: /AS and /V of object 4 and /AS of object 6.
  EXPECT_EQ(r.rewritten, 3u);
  EXPECT_EQ(r.left, 0u);
  EXPECT_EQ(fixed.size(), bytes.size());
  EXPECT_NE(fixed.find("/Parent 3 0 R/AS/Yes  /V/Yes  "), std::string::npos);
  EXPECT_NE(fixed.find("/Parent 5 0 R/AS/Off  >>"), std::string::npos);
  // A text field's kid, a parent loop and a parent that is not in the file are not buttons.
  EXPECT_NE(fixed.find("/Parent 7 0 R/V(/Yes)"), std::string::npos);
  EXPECT_NE(fixed.find("/Parent 12 0 R/AS(/Yes)"), std::string::npos);
  EXPECT_NE(fixed.find("/Parent 99 0 R/AS(/Yes)"), std::string::npos);
  EXPECT_FALSE(button_states_unresolved(fixed));

  // An inherited widget whose string cannot be rewritten counts as unresolved.
  const std::string stuck = obj(3, "<</FT/Btn>>") + obj(4, "<</Parent 3 0 R/AS(/Yes)/AP<</N<</Choice1 5 0 R>>>>>>");
  EXPECT_TRUE(button_states_unresolved(repaired(stuck)));
}

// Which buttons still hold a string state, by the last version of each object, with their own names.
TEST(ButtonStates, UnresolvedButtonsByTheirLastVersion) {
  struct Case {
    const char* name;
    std::string bytes;
    // Object number and field name. The name is that of the object's own last version: the widget
    // under "group" has none, and a later version without /T loses "box".
    std::vector<UnresolvedButton> stuck;
  } cases[] = {
      {"an escaped value", obj(1, "<</FT/Btn/T(box)/V(a\\)b)>>"), {{1, "box"}}},
      {"names only", obj(1, "<</FT/Btn/T(box)/V/On/AS/On>>"), {}},
      {"settled by a later version", obj(1, "<</FT/Btn/T(box)/V(a\\)b)>>") + obj(1, "<</FT/Btn/T(box)/V/On>>"), {}},
      {"spoiled by a later version", obj(1, "<</FT/Btn/T(box)/V/On>>") + obj(1, "<</FT/Btn/AS(x\\)y)>>"), {{1, ""}}},
      {"a text field", obj(1, "<</FT/Tx/T(t)/V(a\\)b)>>"), {}},
      {"an inherited widget", obj(3, "<</FT/Btn/T(group)>>") + obj(4, "<</Parent 3 0 R/AS(x\\)y)>>"), {{4, ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(unresolved_buttons(c.bytes), c.stuck) << c.name;
}

TEST(ButtonStates, ScanPieces) {
  EXPECT_TRUE(button_field_spans("no objects here").empty());
  // An object without its end gives no span, so its string does not count as unresolved either.
  EXPECT_TRUE(button_field_spans("1 0 obj <</FT/Btn/AS(/Yes)>>").empty());  // no endobj
  EXPECT_FALSE(button_states_unresolved("1 0 obj <</FT/Btn/AS(/Yes)>>"));
  const std::string two = obj(1, "<</FT/Btn>>") + obj(2, "<</FT/Tx>>") + obj(3, "<</FT /Btn>>");
  const auto spans = button_field_spans(two);
  ASSERT_EQ(spans.size(), 2u);
  // A span runs from the blank before "obj" to the start of "endobj"; the object's number lies
  // outside it.
  EXPECT_EQ(spans[0], (ObjectSpan{two.find(" obj"), two.find("endobj")}));

  auto e = find_string_entry("<</AS (x\xff)>>", "/AS");
  ASSERT_TRUE(e);
  // Offset and length count raw bytes and cover the key as well, since that is the stretch to be
  // overwritten.
  EXPECT_EQ(e->offset, 2u);
  EXPECT_EQ(e->length, 8u);  // "/AS (x", the byte 0xFF and ")"
  // A byte that is not valid UTF-8 is read as U+FFFD, which takes three bytes. The value can thus
  // be longer than what the file holds, and its size must not be used to work out positions.
  EXPECT_EQ(e->string_value, "x\xEF\xBF\xBD");
  EXPECT_FALSE(find_string_entry("", "/AS"));
  EXPECT_FALSE(find_string_entry("/AS(open", "/AS"));
  // "/ASx(1)" is another key and is 7 bytes long, so the match starts at 7.
  EXPECT_EQ(find_string_entry("/ASx(1)/AS(2)", "/AS")->offset, 7u);

  // The normal appearance /N counts, not /D, even when /D comes first, and Off is passed over.
  // Without an /AP around it, /N gives nothing.
  EXPECT_EQ(on_state_name("/AP<</D<</Off 7 0 R/Yes 8 0 R>>/N<</Off 9 0 R/On 10 0 R>>>>"), "On");
  EXPECT_EQ(on_state_name("/AP<</N<</Off 9 0 R>>>>"), std::nullopt);
  EXPECT_EQ(on_state_name("/AP<</N 12 0 R>>"), std::nullopt);
  EXPECT_EQ(on_state_name("/N<</On 1 0 R>>"), std::nullopt);
}

TEST(ButtonStates, NamesEndOnlyAtWhiteSpaceOrDelimiters) {
  using namespace std::string_literals;
  // In a PDF name #20 stands for a blank. The name is taken as the file writes it, escapes
  // included, so that it can be put back unchanged.
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> want;
  } on_states[] = {
      {"escaped blank kept as written", "/AP<</N<</Choice#201 5 0 R/Off 6 0 R>>>>", "Choice#201"},
      {"other regular bytes", "/AP<</N<</Off 5 0 R/A;b*c+1 6 0 R>>>>", "A;b*c+1"},
      {"bytes above ASCII", "/AP<</N<</\xC3\xA9t\xC3\xA9/Off>>>>", "\xC3\xA9t\xC3\xA9"},
      {"ends at a delimiter", "/AP<</N<</On#20x[1 0 R]>>>>", "On#20x"},
  };
  for (const auto& c : on_states) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(on_state_name(c.text), c.want);
  }

  const std::string ap = "/AP<</N<</Choice#201 5 0 R/Off 6 0 R>>>>";
  // Text that cannot stand in a name is escaped: /V(/Choice 1) has 13 bytes and /V/Choice#201
  // fills exactly 13. In /a#zz no hex digits follow the #, so the # itself becomes #23. The
  // Unicode case needs the s suffix because the text holds a zero byte, and it is split there so
  // that the A is not read as part of the hex number.
  struct Fix {
    const char* name;
    std::string body, want;
    // The number of strings that stay. A key that goes on with # is a different key, so it is
    // neither rewritten nor counted.
    std::size_t left;
  } fixes[] = {
      {"on-state with an escape", "<</FT/Btn/AS(/Choice#201)" + ap + ">>", "<</FT/Btn/AS/Choice#201  " + ap + ">>", 0},
      {"value with an escape", "<</FT/Btn/Ff 49152/V(/Choice#201)>>", "<</FT/Btn/Ff 49152/V/Choice#201  >>", 0},
      {"value with a blank", "<</FT/Btn/Ff 49152/V(/Choice 1)>>", "<</FT/Btn/Ff 49152/V/Choice#201>>", 0},
      {"lone # is escaped", "<</FT/Btn/Ff 49152/V(/a#zz)>>", "<</FT/Btn/Ff 49152/V/a#23zz>>", 0},
      {"Unicode string is left",
       "<</FT/Btn/Ff 49152/V(\xFE\xFF\x00"
       "A)>>"s,
       "<</FT/Btn/Ff 49152/V(\xFE\xFF\x00"
       "A)>>"s,
       1},
      {"key followed by #", "<</FT/Btn/AS#20(Yes)>>", "<</FT/Btn/AS#20(Yes)>>", 0},
  };
  for (const auto& c : fixes) {
    SCOPED_TRACE(c.name);
    std::string bytes = "%PDF-1.7\n" + obj(1, c.body) + "trailer\n";
    const std::size_t size = bytes.size();
    EXPECT_EQ(fix_button_states(bytes).left, c.left);
    EXPECT_EQ(bytes, "%PDF-1.7\n" + obj(1, c.want) + "trailer\n");
    EXPECT_EQ(bytes.size(), size);
    EXPECT_EQ(button_states_unresolved(bytes), c.left > 0);
  }
}

TEST(ButtonStates, EncryptedStringsAreNotRead) {
  const std::string ap = "/AP<</N<</Yes 5 0 R/Off 6 0 R>>>>";
  // Encrypted bytes may read as any text, "Off" among them: none may be taken for a state.
  const std::string widget = obj(1, "<</FT/Btn/AS(Off)/V(\x8A\x13/\xF0)" + ap + ">>");
  // Names are not encrypted in a PDF, so this button is in order in both kinds of file and adds
  // nothing to the counts.
  const std::string named = obj(2, "<</FT/Btn/AS/Yes/V/Yes" + ap + ">>");
  // Present in all five cases: it is the /Encrypt key of the trailer or the cross-reference stream
  // that decides, not this object.
  const std::string security = obj(7, "<</Filter/Standard/V 2/R 3/Length 128>>");
  struct Case {
    const char* name;
    std::string tail;
    bool encrypted;
  } cases[] = {
      {"trailer", "trailer\n<</Size 8/Root 3 0 R/Encrypt 7 0 R>>\nstartxref\n0\n%%EOF\n", true},
      {"trailer with blanks", "trailer\n<< /Size 8 /Encrypt 7 0 R >>\nstartxref\n0\n%%EOF\n", true},
      {"cross-reference stream",
       obj(8, "<</Type/XRef/Size 9/Encrypt 7 0 R/Length 0>>stream\n\nendstream") + "startxref\n0\n%%EOF\n", true},
      {"not encrypted", "trailer\n<</Size 8/Root 3 0 R>>\nstartxref\n0\n%%EOF\n", false},
      {"other key in a later trailer", "trailer\n<</Size 8/Root 3 0 R/EncryptX 1>>\nstartxref\n0\n%%EOF\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = "%PDF-1.7\n" + widget + named + security + c.tail;
    std::string bytes = before;
    const auto r = fix_button_states(bytes);
    EXPECT_EQ(bytes.size(), before.size());
    if (c.encrypted) {
      EXPECT_EQ(r.rewritten, 0u);
      // Both strings of the widget, /AS and /V, are reported as left, although (Off) looks like a
      // state.
      EXPECT_EQ(r.left, 2u);
      EXPECT_EQ(bytes, before);
      EXPECT_TRUE(button_states_unresolved(bytes));
    } else {
      EXPECT_EQ(r.rewritten, 2u);
      EXPECT_EQ(r.left, 0u);
      // Without encryption the unreadable value takes the on-state Yes from the appearance: 8
      // bytes become /V/Yes and two blanks.
      EXPECT_NE(bytes.find("/AS/Off /V/Yes  "), std::string::npos);
      EXPECT_FALSE(button_states_unresolved(bytes));
    }
  }
}

// The road of a real save: PDFium writes the values as strings, the repair turns them into names, and
// qpdf then reads names and a sound file.
class ButtonStatesSaved : public ::testing::Test {
 protected:
  // Runs once before the first test of this fixture, so the library is chosen before PDFium is
  // called.
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }

  // Returns nothing because ASSERT_TRUE needs a void function. The UTF-16 text stays in w until
  // the call has returned.
  static void set(pdf::FPDF_ANNOTATION a, const char* key, const std::string& value, const pdf::PdfiumLock& lock) {
    const auto w = base::encode_utf16(value);
    ASSERT_TRUE(pdf::api(lock).FPDFAnnot_SetStringValue(a, key, reinterpret_cast<pdf::FPDF_WIDESTRING>(w.c_str())));
  }

  // Fills every check box ("/Yes") and radio button (its own state) the way the plan engine does and
  // answers the saved bytes and how many widgets were filled.
  static std::pair<std::string, int> fill_and_save(const std::string& source) {
    pdf::PdfiumLock lock;
    if (!pdf::pdfium_status(lock)) {
      // ADD_FAILURE instead of an assertion, because this function returns a value.
      ADD_FAILURE() << "PDFium is not available";
      return {};
    }
    DocumentBytes bytes{source, "form.pdf"};
    auto loaded = open_from_bytes(bytes, std::nullopt, lock);
    EXPECT_TRUE(loaded);
    if (!loaded) return {};
    pdf::PdfDocument& doc = loaded->document;
    EXPECT_TRUE(doc.form());
    int filled = 0;
    auto& api = pdf::api(lock);
    for (int p = 0; p < doc.page_count(lock); ++p) {
      pdf::Page page = pdf::load_page(doc.get(), p, lock);
      for (int i = 0; i < api.FPDFPage_GetAnnotCount(page.get()); ++i) {
        pdf::FPDF_ANNOTATION a = api.FPDFPage_GetAnnot(page.get(), i);
        const int type = api.FPDFAnnot_GetFormFieldType(doc.form(), a);
        // Form field types of PDFium: 2 is a check box, 3 a radio button. Other fields stay as
        // they are and are not counted.
        if (type == 2) {
          set(a, "M", "D:20240101000000Z00'00'", lock);
          set(a, "AS", "/Yes", lock);
          set(a, "M", "D:20240101000000Z00'00'", lock);
          set(a, "V", "/Yes", lock);
          ++filled;
        } else if (type == 3) {
          // A radio button's current state is copied into its value, with Off when it has none;
          // its /AS is not written here.
          auto state = pdf::read_utf16([&](unsigned char* buf, unsigned long len) {
            return api.FPDFAnnot_GetStringValue(a, "AS", reinterpret_cast<pdf::FPDF_WCHAR*>(buf), len);
          });
          set(a, "M", "D:20240101000000Z00'00'", lock);
          set(a, "V", state.value_or("Off"), lock);
          ++filled;
        }
        // The handle from FPDFPage_GetAnnot belongs to the caller and is closed while its page is
        // still open.
        api.FPDFPage_CloseAnnot(a);
      }
    }
    auto saved = save_to_bytes(doc, lock);
    EXPECT_TRUE(saved);
    // A failed save has been recorded above; the caller then gets empty bytes instead of a crash.
    return {saved.value_or(""), filled};
  }

  // Every /AS and /V of the widgets as qpdf reads them.
  static std::vector<std::string> widget_states(const std::string& pdf_bytes) {
    testkit::TempDir dir;
    testkit::write_file(dir / "out.pdf", pdf_bytes);
    // The tool's own output is thrown away, so what is left is its exit status. Zero means neither
    // errors nor warnings: qpdf answers 3 for warnings alone.
    EXPECT_EQ(testkit::run_tool("qpdf --check " + testkit::quote(dir / "out.pdf") + " >/dev/null 2>&1; echo $?").out,
              "0\n");
    // In this JSON form a PDF name is a text that starts with "/", while a PDF string starts with
    // "u:" or "b:". That is how the tests tell a repaired state from one that is still a string.
    const auto r = testkit::run_tool("qpdf --json=2 --json-key=qpdf " + testkit::quote(dir / "out.pdf"));
    std::vector<std::string> out;
    const auto j = nlohmann::json::parse(r.out);
    // A std::function, so that the lambda can call itself for nested objects and arrays.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& v) {
      if (v.is_object()) {
        // A dictionary without /Parent is not reported, so the values of top-level fields are left
        // out.
        for (const char* key : {"/AS", "/V"})
          if (v.contains(key) && v.contains("/Parent") && v[key].is_string()) out.push_back(v[key]);
        for (const auto& [k, child] : v.items()) walk(child);
      } else if (v.is_array()) {
        for (const auto& child : v) walk(child);
      }
    };
    walk(j);
    return out;
  }
};

TEST_F(ButtonStatesSaved, CorpusForms) {
  if (!testkit::tool_available("qpdf")) GTEST_SKIP() << "qpdf missing";
  for (const char* name : {"form-all-field-types.pdf", "form-filled-values-3p.pdf"}) {
    SCOPED_TRACE(name);
    auto [saved, filled] = fill_and_save(testkit::read_file(testkit::corpus(name)));
    ASSERT_GT(filled, 3);
    // If PDFium wrote names by itself, the rest of the test would pass without proving anything.
    ASSERT_NE(saved.find("/AS(/Yes)"), std::string::npos);  // what PDFium writes
    const std::size_t size = saved.size();
    const auto report = fix_button_states(saved);
    // At least, not exactly: a check box has two strings to rewrite, /AS and /V.
    EXPECT_GE(report.rewritten, static_cast<std::size_t>(filled));
    EXPECT_EQ(saved.size(), size);
    EXPECT_FALSE(button_states_unresolved(saved));
    const auto states = widget_states(saved);
    // The loop below would pass on an empty list.
    ASSERT_FALSE(states.empty());
    for (const auto& s : states) EXPECT_EQ(s.rfind("/", 0), 0u) << "not a name: " << s;
  }
}

// A radio group whose widgets carry no field type of their own, as many producers write them.
std::string radio_group_pdf() {
  // Objects are numbered from 1 in this order, and the references rely on it: the field is 4, its
  // widgets 5 and 6, their appearances 7 and 8. Putting an entry in between means renumbering
  // them.
  std::vector<std::string> objs = {
      "<</Type/Catalog/Pages 2 0 R/AcroForm<</Fields[4 0 R]>>>>",
      "<</Type/Pages/Kids[3 0 R]/Count 1>>",
      "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Annots[5 0 R 6 0 R]>>",
      "<</FT/Btn/Ff 49152/T(choice)/V/Off/Kids[5 0 R 6 0 R]>>",
      "<</Type/Annot/Subtype/Widget/Parent 4 0 R/Rect[10 10 30 30]/AS/Off/AP<</N<</Left 7 0 R/Off 8 0 R>>>>>>",
      "<</Type/Annot/Subtype/Widget/Parent 4 0 R/Rect[50 10 70 30]/AS/Off/AP<</N<</Right 7 0 R/Off 8 0 R>>>>>>",
      "<</Type/XObject/Subtype/Form/BBox[0 0 20 20]/Length 14>>stream\n0 0 20 20 re f\nendstream",
      "<</Type/XObject/Subtype/Form/BBox[0 0 20 20]/Length 0>>stream\n\nendstream",
  };
  return testkit::pdf_of_objects(objs);
}

TEST_F(ButtonStatesSaved, InheritedRadioWidgets) {
  if (!testkit::tool_available("qpdf")) GTEST_SKIP() << "qpdf missing";
  // Choose the right-hand button: its state and value as the plan engine would write them.
  std::string saved;
  {
    // The block ends the document and the lock before the repair, which works on the bytes alone.
    pdf::PdfiumLock lock;
    ASSERT_TRUE(pdf::pdfium_status(lock));
    const std::string source = radio_group_pdf();
    DocumentBytes bytes{source, "radio.pdf"};
    auto loaded = open_from_bytes(bytes, std::nullopt, lock);
    ASSERT_TRUE(loaded);
    pdf::Page page = pdf::load_page(loaded->document.get(), 0, lock);
    // Index 1 is the second widget in /Annots, the one with the on-state Right.
    pdf::FPDF_ANNOTATION a = pdf::api(lock).FPDFPage_GetAnnot(page.get(), 1);
    // PDFium finds the type through the parent field, since the widget has none.
    ASSERT_EQ(pdf::api(lock).FPDFAnnot_GetFormFieldType(loaded->document.form(), a), 3);
    set(a, "AS", "/Right", lock);
    set(a, "V", "/Right", lock);
    pdf::api(lock).FPDFPage_CloseAnnot(a);
    saved = save_to_bytes(loaded->document, lock).value();
  }
  ASSERT_NE(saved.find("/AS(/Right)"), std::string::npos);
  ASSERT_EQ(saved.find("/FT/Btn/AS"), std::string::npos);  // the widget has no type of its own
  const auto report = fix_button_states(saved);
  // /AS and /V of the chosen widget. The field's own /V/Off and the other widget's /AS/Off are
  // names already.
  EXPECT_EQ(report.rewritten, 2u);
  EXPECT_FALSE(button_states_unresolved(saved));
  const auto states = widget_states(saved);
  // The states must include the chosen one; names alone would also be found if both buttons had
  // ended as Off.
  EXPECT_NE(std::find(states.begin(), states.end(), "/Right"), states.end());
  for (const auto& s : states) EXPECT_EQ(s.rfind("/", 0), 0u) << "not a name: " << s;
}

}  // namespace
}  // namespace quorvan::core
