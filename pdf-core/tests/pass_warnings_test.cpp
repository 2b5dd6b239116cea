// The passes over a save's written bytes say when they cannot run: bytes qpdf cannot read leave the bytes as
// they were and put one warning, naming the pass, on the save's list; bytes they read put none.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pdf-core/annotations/annotation_fonts.h"
#include "pdf-core/annotations/review_marks.h"
#include "pdf-core/document/covered_structure.h"
#include "pdf-core/save/encryption_copy.h"
#include "pdf-core/save/kept_labels.h"
#include "pdf-core/save/pass_warnings.h"
#include "pdf-core/save/qpdf_update.h"
#include "pdf-core/save/written_mend.h"
#include "pdf-core/fonts/inserted_font_subsets.h"
#include "pdf-core/forms/field_appearance.h"
#include "pdf-core/forms/pageless_fields.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

// A step names what the warning must say, so two entries share one where both forms of a pass warn
// alike. The trace by step then does not tell which of the two failed.
struct Pass {
  const char* step;
  std::function<bool(std::string_view bytes, PassWarnings& w)> run;  // true: it changed the bytes
};

// Builds the list anew on each call. The lambdas hold copies of the vectors declared here, because
// a test runs them after this function has returned. Most passes return an optional and count as a
// change when it holds a value; with_review_marks returns the bytes themselves, so its entry
// compares them with the input.
std::vector<Pass> passes() {
  const std::span<const std::uint8_t> no_font;  // the passes reach qpdf before they need a font
  const std::vector<std::string> fields = {"name"};
  const std::vector<ReviewMark> marks = {ReviewMark{0, 0, std::nullopt, std::nullopt}};
  const std::vector<CoveredMarks> covered = {CoveredMarks{0, {1}, {1}}};
  return {
      {"версия и сведения о документе",
       [](std::string_view b, PassWarnings& w) { return mend_written_copy(b, "2.0", {}, &w).has_value(); }},
      {"шифрование, как у исходного файла",
       [](std::string_view b, PassWarnings& w) {
         // The source read is the bytes themselves, named encrypted after their end.
         return encrypted_like(b, std::string(b) + "/Encrypt", std::nullopt, &w).has_value();
       }},
      {"шрифты выносок", [no_font](std::string_view b,
                                   PassWarnings& w) { return give_annotation_fonts(b, no_font, {}, &w).has_value(); }},
      {"шрифты выносок",
       [no_font](std::string_view b, PassWarnings& w) {
         return give_annotation_fonts_in_update(b, 0, no_font, {}, &w).has_value();
       }},
      {"отметки «выполнено»",
       [marks](std::string_view b, PassWarnings& w) { return with_review_marks(std::string(b), marks, {}, &w) != b; }},
      {"отметки «выполнено»",
       [marks](std::string_view b, PassWarnings& w) {
         return with_review_marks_in_update(b, marks, {}, &w).has_value();
       }},
      {"метки страниц, как в исходном файле",
       [](std::string_view b, PassWarnings& w) {
         // The same bytes go in for both byte arguments, so in the first test neither one can be
         // read.
         const std::uint32_t kept[] = {0};
         return with_kept_labels(b, b, kept, {}, &w).has_value();
       }},
      {"урезание вставленных шрифтов",
       [](std::string_view b, PassWarnings& w) { return subset_inserted_fonts(b, {"digest"}, {}, &w).has_value(); }},
      {"вид заполненных полей",
       [fields, no_font](std::string_view b, PassWarnings& w) {
         return draw_text_fields(b, fields, no_font, {}, &w).has_value();
       }},
      {"вид заполненных полей",
       [fields, no_font](std::string_view b, PassWarnings& w) {
         return draw_text_fields_in_update(b, fields, no_font, {}, &w).has_value();
       }},
      {"поля удалённых страниц",
       [](std::string_view b, PassWarnings& w) { return without_pageless_fields(b, {}, &w).has_value(); }},
      {"текст под закрашиванием в структуре документа",
       [covered](std::string_view b, PassWarnings& w) {
         return clear_covered_structure(b, covered, {}, &w).has_value();
       }},
  };
}

TEST(PassWarnings, APassOverBytesQpdfCannotReadLeavesThemAndSaysWhich) {
  // A header with no object, cross-reference or trailer after it, so qpdf has nothing to rebuild
  // the file from.
  const std::string unreadable = "%PDF-1.7\nnothing of a PDF follows\n";
  for (const Pass& p : passes()) {
    SCOPED_TRACE(p.step);
    // A fresh list for each pass: on a shared one, a second warning with the same step and reason
    // would be dropped as a duplicate and the count below would be wrong.
    PassWarnings w;
    EXPECT_FALSE(p.run(unreadable, w));
    // Stops here on an empty list, since the next checks index its first element.
    ASSERT_EQ(w.texts.size(), 1u);
    EXPECT_TRUE(w.texts[0].starts_with(std::string("Файл сохранён без шага «") + p.step + "»: ")) << w.texts[0];
    // The text must be longer than its fixed words with the step put in, which means some reason
    // follows the colon. Both sides count bytes, so the Cyrillic letters do not upset the
    // comparison.
    EXPECT_GT(w.texts[0].size(), std::string("Файл сохранён без шага «»: ").size() + std::string(p.step).size());
  }
}

TEST(PassWarnings, APassOverAReadableFileSaysNothing) {
  const std::string readable = testkit::tiny_pdf({{}});
  for (const Pass& p : passes()) {
    SCOPED_TRACE(p.step);
    PassWarnings w;
    // The result is left unread on purpose of the check: a readable file may be changed or not,
    // and silence is required either way.
    p.run(readable, w);
    EXPECT_EQ(w.texts, std::vector<std::string>());
  }
}

// A duplicate is judged by step and reason together. Of three calls the second repeats the first
// and is dropped, while the third has another reason and stays, in the order added.
TEST(PassWarnings, EachWarningOnce) {
  PassWarnings w;
  w.add("шрифты выносок", "qpdf: bad");
  w.add("шрифты выносок", "qpdf: bad");
  w.add("шрифты выносок", "qpdf: worse");
  EXPECT_EQ(w.texts, (std::vector<std::string>{"Файл сохранён без шага «шрифты выносок»: qpdf: bad",
                                               "Файл сохранён без шага «шрифты выносок»: qpdf: worse"}));
}

}  // namespace
}  // namespace quorvan::core
