/*
 * Builds small PDFs in memory, reads their review comments back and compares each field, then
 * writes done marks into such a file and reads the result again. Annotations are passed as raw
 * dictionary text, and their object numbers follow from their order in the list. The /Annots
 * arrays and the /IRT links therefore have to be kept in step with that order. Reading goes
 * through comments_in_bytes, and the marks made by with_review_marks are judged by what that same
 * reader finds.
 */
#include "pdf-core/reading/comments.h"

#include <gtest/gtest.h>

#include "pdf-core/annotations/review_marks.h"
#include "pdf-core/tests/reading_pdf.h"

namespace quorvan::core {
namespace {
using namespace reading_test;

// Two pages; annotation objects are numbered from 8 on (the first free number of a two-page SimpleDoc).
std::string two_pages_with(const std::string& annots0, const std::string& annots1,
                           const std::vector<std::string>& annotations) {
  SimpleDoc d({"", ""}, "", {"/Annots [" + annots0 + "]", "/Annots [" + annots1 + "]"});
  // Added in list order, so annotations[0] becomes object 8. Inserting one in the middle shifts
  // the number of each later annotation and breaks the references to them.
  for (const auto& a : annotations) d.b.add(a);
  return d.build();
}

// A hidden reply (/F 2) that carries a review state for object `to`. Without `when` there is no
// /M, so the reply has no time.
std::string reply(int to, const std::string& model, const std::string& state, const std::string& when = "") {
  return "<< /Type /Annot /Subtype /Text /Rect [0 0 0 0] /F 2 /IRT " + PdfBuilder::ref(to) + " /StateModel (" + model +
         ") /State (" + state + ")" + (when.empty() ? "" : " /M (" + when + ")") + " >>";
}

TEST(Comments, NotesAndCalloutsWithTheirLastReviewState) {
  const std::string note =
      "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (first) /T (Anna) /C [1 0 0] >>";
  const std::string callout =
      "<< /Type /Annot /Subtype /FreeText /Rect [50 50 150 80] /Contents <FEFF04220435043A0441044200200031> >>";
  const std::string link = "<< /Type /Annot /Subtype /Link /Rect [0 0 5 5] >>";
  const std::string plain_reply = "<< /Type /Annot /Subtype /Text /Rect [0 0 0 0] /IRT 8 0 R /Contents (an answer) >>";
  // 8 note, 9 callout, 10 link, 11 plain reply, 12..15 state replies, 16 a second note, 17 a reply to nothing
  const std::string bytes = two_pages_with(
      "8 0 R 10 0 R 11 0 R 12 0 R 13 0 R 16 0 R 17 0 R", "9 0 R 14 0 R 15 0 R",
      {note, callout, link, plain_reply, reply(8, "Review", "Completed", "D:20240102030405Z"),
       reply(16, "Marked", "Marked"),  // another state model: no done mark
       reply(9, "Review", "Completed", "D:20240102030405Z"),
       reply(9, "Review", "None"),  // a later reply opens it again
       "<< /Type /Annot /Subtype /Text /Rect [40 40 60 60] /Contents (second) >>", reply(99, "Review", "Completed")});
  const auto comments = comments_in_bytes(bytes, std::nullopt);
  // Ten annotations give three comments: the link is not a comment, and replies are not listed,
  // whether or not their target exists.
  ASSERT_EQ(comments.size(), 3u);
  const DocumentComment& first = comments[0];
  EXPECT_EQ(first.page, 0u);
  EXPECT_EQ(first.index, 0u);
  EXPECT_EQ(first.kind, "note");
  EXPECT_EQ(first.contents, "first");
  EXPECT_EQ(first.author, "Anna");
  EXPECT_EQ(first.color, (Color{255, 0, 0}));
  EXPECT_TRUE(first.done);
  EXPECT_EQ(first.done_at, 1704164645000u);  // 2024-01-02 03:04:05 UTC
  const DocumentComment& second = comments[1];
  // The index is the place in the page's /Annots with unlisted entries counted: 16 0 R is the
  // sixth entry, so 5.
  EXPECT_EQ(second.index, 5u);
  EXPECT_EQ(second.contents, "second");
  EXPECT_FALSE(second.done);
  // Without /C the colour falls back to mid grey.
  EXPECT_EQ(second.color, (Color{128, 128, 128}));
  EXPECT_FALSE(second.author);
  const DocumentComment& third = comments[2];
  EXPECT_EQ(third.page, 1u);
  EXPECT_EQ(third.index, 0u);
  EXPECT_EQ(third.kind, "callout");
  // The UTF-16BE hex string, known by its FEFF mark, comes out as UTF-8.
  EXPECT_EQ(third.contents, "\xD0\xA2\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82 1");
  // The later None reply wins over Completed although it has no date, and it clears the time too.
  EXPECT_FALSE(third.done);
  EXPECT_FALSE(third.done_at);

  EXPECT_EQ(json::to_text(first),
            R"({"page":0,"index":0,"kind":"note","contents":"first","author":"Anna","color":[255,0,0],)"
            R"("done":true,"doneAt":1704164645000})");
}

TEST(Comments, WhatCannotBeReadListsNothing) {
  EXPECT_TRUE(comments_in_bytes("", std::nullopt).empty());
  EXPECT_TRUE(comments_in_bytes("%PDF-1.7\nnot a document", std::nullopt).empty());
  EXPECT_TRUE(comments_in_bytes(two_pages_with("", "", {}), std::nullopt).empty());
}

TEST(Comments, DoneMarksAreWrittenAsRepliesTheReaderFinds) {
  const std::string note = "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (a) >>";
  const std::string square = "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] >>";
  const std::string bytes = two_pages_with("8 0 R 9 0 R", "10 0 R", {note, square, note});
  // Each mark holds a page, an index in its /Annots, a time and an author; the first two name
  // objects 8 and 10.
  const ReviewMark marks[] = {
      {0, 0, 1704164645000u, std::string("  Anna ")},
      {1, 0, std::nullopt, std::nullopt},
      {1, 5, std::nullopt, std::nullopt},  // no such annotation
      {7, 0, std::nullopt, std::nullopt},  // no such page
  };
  const std::string out = with_review_marks(bytes, marks);
  ASSERT_NE(out, bytes);
  const auto comments = comments_in_bytes(out, std::nullopt);
  // The square is no comment and the replies just written are not listed either, so the count
  // stays at two.
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_TRUE(comments[0].done);
  EXPECT_EQ(comments[0].done_at, 1704164645000u);
  EXPECT_TRUE(comments[1].done);
  EXPECT_TRUE(comments[1].done_at);  // the time of the save

  // Marks that name nothing leave the bytes as they were; so do bytes that are not a PDF.
  const ReviewMark nowhere[] = {{0, 2, std::nullopt, std::nullopt}, {0, 1 << 20, std::nullopt, std::nullopt}};
  // Page 0 has annotations 0 and 1, so index 2 is the first one past the end.
  EXPECT_EQ(with_review_marks(bytes, nowhere), bytes);
  EXPECT_EQ(with_review_marks("not a pdf", marks), "not a pdf");
  EXPECT_EQ(with_review_marks(bytes, {}), bytes);
}

}  // namespace
}  // namespace quorvan::core
