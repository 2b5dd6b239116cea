// A save reads each source's file once: what it answers for the labels, the encryption check, the byte roads,
// the carry and the strict check is that one reading, even when the file changes on disk meanwhile.

#include "pdf-core/save/source_reads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "pdf-core/document/document_info.h"
#include "pdf-core/document/open.h"
#include "pdf-core/document/page_scan.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/save/strict_reading.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

// `path` overwritten in place, the same size, its first comment line changed: the open file sees it.
void overwrite_in_place(const std::filesystem::path& path, std::size_t at, char c) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(at));
  f.put(c);
}

TEST(SourceReads, TheFileIsReadOnceForTheWholeSave) {
  testkit::TempDir dir;
  const auto path = dir / "a.pdf";
  const std::string pdf = testkit::tiny_pdf({{}});
  testkit::write_file(path, pdf);
  auto doc = open_document_file(path, std::nullopt);
  ASSERT_TRUE(doc);
  SourceReads reads;
  auto first = reads.bytes(**doc);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, pdf);
  // The last byte is white space after %%EOF: changed on disk, a second read would see it.
  overwrite_in_place(path, pdf.size() - 1, 'X');
  auto again = opened_bytes_of(**doc);
  ASSERT_TRUE(again);
  ASSERT_NE(*again, pdf);
  auto second = reads.bytes(**doc);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->data(), first->data());
  EXPECT_EQ(*second, pdf);
  // The strict reading is of those bytes too, whole, not of the file as it now is.
  auto kinds = reads.strict_kinds(**doc);
  ASSERT_TRUE(kinds);
  EXPECT_EQ(*kinds, 0u);
  ASSERT_TRUE(strict_check(*again));
}

// A file whose open answered from its own bytes (page_scan.h) gives what the open read, and the reading of its
// objects the open made, until the file changes on disk; then it is read again.
TEST(SourceReads, WhatTheOpenReadServesUntilTheFileChanges) {
  testkit::TempDir dir;
  const auto path = dir / "a.pdf";
  const std::string pdf = testkit::tiny_pdf({{}, {}});
  testkit::write_file(path, pdf);
  auto opened = open_file_with_info(path, std::nullopt);
  ASSERT_TRUE(opened);
  OwnedDocument& doc = *opened->document;
  ASSERT_TRUE(doc.load.wait());
  ASSERT_TRUE(doc.scan && doc.scan->objects);
  {
    SourceReads reads;
    auto bytes = reads.bytes(doc);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->data(), doc.scan->bytes.data());
    EXPECT_EQ(*bytes, pdf);
    auto objects = reads.objects(doc);
    ASSERT_TRUE(objects);
    EXPECT_EQ(*objects, &*doc.scan->objects);
    EXPECT_EQ(*reads.strict_kinds(doc), 0u);
  }
  // Written over in place; the time set apart from the first write, which may fall in the same tick.
  overwrite_in_place(path, pdf.size() - 1, 'X');
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
  SourceReads reads;
  auto bytes = reads.bytes(doc);
  ASSERT_TRUE(bytes);
  EXPECT_NE(bytes->data(), doc.scan->bytes.data());
  EXPECT_EQ(*bytes, pdf.substr(0, pdf.size() - 1) + "X");
  auto objects = reads.objects(doc);
  ASSERT_TRUE(objects && *objects);
  EXPECT_NE(*objects, &*doc.scan->objects);
  EXPECT_EQ((*objects)->bytes().data(), bytes->data());
  // The byte after %%EOF is a problem of the file as it is now.
  EXPECT_NE(*reads.strict_kinds(doc) & kind_bit(ProblemKind::Frame), 0u);
}

TEST(SourceReads, StrictKindsAreThoseOfTheSourcesOwnProblems) {
  testkit::TempDir dir;
  const auto path = dir / "a.pdf";
  std::string pdf = testkit::tiny_pdf({{}});
  pdf += "trailing junk\n";  // after %%EOF: a Frame problem, which PDFium opens past
  testkit::write_file(path, pdf);
  auto doc = open_document_file(path, std::nullopt);
  ASSERT_TRUE(doc);
  SourceReads reads;
  auto kinds = reads.strict_kinds(**doc);
  ASSERT_TRUE(kinds);
  EXPECT_NE(*kinds & kind_bit(ProblemKind::Frame), 0u);
  EXPECT_EQ(*reads.strict_kinds(**doc), *kinds);
}

}  // namespace
}  // namespace quorvan::core
