// Settling marked button widgets in saved bytes, on small files written for each case, and which button a
// value picks.

#include "pdf-core/forms/button_fields.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pdf-core/core_error.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {
namespace fs = std::filesystem;
using testkit::qpdf_check_ok;

TEST(RadioChoice, WhichButtonAValueSelects) {
  const std::vector<std::string> group = {"1", "2", "3"};
  struct Case {
    const char* value;
    std::optional<std::size_t> on;
    bool valid;
    std::optional<std::size_t> chosen;
  } cases[] = {
      {"да", 1, true, 1},             // keeps the one that is on
      {"да", std::nullopt, true, 0},  // none on: the first
      {"3", 0, true, 2},
      {"", 2, true, std::nullopt},  // all off
      {"Да", 0, false, std::nullopt},
      {"4", 0, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const RadioChoice r = choose_radio(c.value, group, c.on);
    EXPECT_EQ(r.valid, c.valid) << c.value;
    EXPECT_EQ(r.chosen, c.chosen) << c.value;
  }
  // A button named "да" is chosen by its name before the word's own meaning.
  EXPECT_EQ(choose_radio("да", {"нет", "да"}, std::size_t{0}).chosen, std::optional<std::size_t>(1));
}

// Buttons a field's /Opt names: a label picks its button before an on-state name does, and the on-state
// names still pick theirs.
TEST(RadioChoice, ALabelOfOptSelectsItsButton) {
  const std::vector<std::string> states = {"0", "1", "2"}, labels = {"Yes", "No", "1"};
  struct Case {
    const char* value;
    bool valid;
    std::optional<std::size_t> chosen;
  } cases[] = {
      {"No", true, 1},
      {"1", true, 2},  // the third button's label, not the second's state
      {"0", true, 0},
      {"Maybe", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const RadioChoice r = choose_radio(c.value, states, std::nullopt, labels);
    EXPECT_EQ(r.valid, c.valid) << c.value;
    EXPECT_EQ(r.chosen, c.chosen) << c.value;
  }
  // A button without a label is chosen by its state.
  EXPECT_EQ(choose_radio("2", states, std::nullopt, {"Yes", "No", ""}).chosen, std::optional<std::size_t>(2));
}

// A radio group "pick" of two widgets (objects 5 and 6, marked as group 0) under field 4, the second
// button's state named with an escape ("Choice#201" is "Choice 1"), its appearances by reference.
std::string marked_radio(const std::string& first_mark = "/QuorvanMarkR0x0 ()", const std::string& parent = "4 0 R") {
  const std::string ap = testkit::pdf_stream("0 g 0 0 10 10 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10]");
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [5 0 R 6 0 R] >>",
      "<< /FT /Btn /Ff 49152 /T (pick) /V /A /Kids [5 0 R 6 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent " + parent + " /Rect [0 0 10 10] /AS /A " + first_mark +
          " /AP << /N << /A 7 0 R /Off 7 0 R >> >> >>",
      "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [20 0 30 10] /AS /Off /QuorvanMarkR0x1 (x) "
      "/AP 8 0 R >>",
      ap,
      "<< /N 9 0 R >>",
      "<< /Choice#201 7 0 R /Off 7 0 R >>",
  });
}

struct Settled {
  std::string field_value;
  std::vector<std::string> states;
};
Settled read_back(const fs::path& pdf) {
  auto j = nlohmann::json::parse(testkit::run_tool("qpdf --json --json-key=acroform " + testkit::quote(pdf)).out);
  Settled out;
  for (const auto& f : j["acroform"]["fields"]) {
    out.field_value = f["value"].is_string() ? f["value"].get<std::string>() : "";
    out.states.push_back(f["annotation"]["appearancestate"].get<std::string>());
  }
  return out;
}

TEST(ButtonFields, ChoicesWrittenAsAnUpdate) {
  if (!testkit::tool_available("qpdf")) GTEST_SKIP() << "qpdf missing";
  testkit::TempDir dir;
  struct Case {
    const char* value;
    std::string field;
    std::vector<std::string> states;
  } cases[] = {
      {"Choice 1", "/Choice 1", {"/Off", "/Choice 1"}},  // qpdf prints names with their escapes resolved
      {"A", "/A", {"/A", "/Off"}},
      {"да", "/A", {"/A", "/Off"}},
      {"", "/Off", {"/Off", "/Off"}},
  };
  for (const auto& c : cases) {
    std::string bytes = marked_radio();
    const std::size_t before = bytes.size();
    auto st = settle_button_fields(bytes, {RadioRequest{"pick", c.value}});
    ASSERT_TRUE(st) << c.value << ": " << core_error_display(st.error());
    EXPECT_GT(bytes.size(), before);
    EXPECT_EQ(bytes.find(kButtonMarkPrefix), std::string::npos) << c.value;
    const fs::path out = dir / "out.pdf";
    testkit::write_file(out, bytes);
    EXPECT_TRUE(qpdf_check_ok(out)) << c.value;
    const Settled s = read_back(out);
    EXPECT_EQ(s.states, c.states) << c.value;
    EXPECT_EQ(s.field_value, c.field) << c.value;
  }
}

TEST(ButtonFields, BytesThatCannotBeSettled) {
  const std::string unreadable =
      "не удалось записать значение галочки так, чтобы его показывали другие программы: в поле не хватило места";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<RadioRequest> radios;
    std::string text;  // empty: settles
  } cases[] = {
      {"no value of the group", marked_radio(), {{"pick", "Z"}}, "в группе переключателей «pick» нет варианта «Z»"},
      {"cut before its table", marked_radio().substr(0, marked_radio().find("xref")), {{"pick", "A"}}, unreadable},
      {"a field that is not there", marked_radio("/QuorvanMarkR0x0 ()", "40 0 R"), {{"pick", "A"}}, unreadable},
      {"a group nobody asked for", marked_radio(), {}, unreadable},
      {"no marks", testkit::pdf_of_objects({"<< /Type /Catalog >>"}), {}, ""},
      {"the mark's text inside a string", marked_radio("/TU (/QuorvanMarkR0x0)"), {{"pick", ""}}, ""},
  };
  for (const auto& c : cases) {
    std::string bytes = c.bytes;
    auto st = settle_button_fields(bytes, c.radios);
    if (c.text.empty()) {
      EXPECT_TRUE(st) << c.name;
    } else {
      ASSERT_FALSE(st) << c.name;
      EXPECT_EQ(st.error().text, c.text) << c.name;
    }
  }
}

}  // namespace
}  // namespace quorvan::core
