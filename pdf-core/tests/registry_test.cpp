/*
 * Checks how the registry hands out, looks up and retires document ids, and how a document records
 * its edited pages. The documents are empty shells told apart by label, so a lookup can show which
 * one an id reaches.
 */
#include "pdf-core/document/document_registry.h"
#include "pdf-core/document/owned_document.h"

#include <gtest/gtest.h>

namespace quorvan::core {
namespace {

// Documents with no PDFium document behind them: enough for the registry's own rules.
std::unique_ptr<OwnedDocument> empty_doc(std::string label) {
  return std::make_unique<OwnedDocument>(LoadedPdf{{}, std::move(label), 0}, std::nullopt, std::nullopt,
                                         DocumentBytes{});
}

TEST(Registry, IdsCountUpAndAreNotReused) {
  DocumentRegistry r;
  EXPECT_EQ(r.insert(empty_doc("a")), 1u);
  EXPECT_EQ(r.insert(empty_doc("b")), 2u);
  EXPECT_TRUE(r.remove(1));
  EXPECT_FALSE(r.remove(1));
  // Id 2 is the highest given so far, so removing 1 leaves the counter alone and the next id is 3.
  EXPECT_EQ(r.insert(empty_doc("c")), 3u);
  EXPECT_EQ((*r.get(3))->label, "c");
}

TEST(Registry, ClosedIdIsMalformed) {
  DocumentRegistry r;
  auto got = r.get(42);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), CoreError::malformed("документ 42 уже закрыт"));
  EXPECT_EQ(core_error_display(got.error()), "файл повреждён или не является PDF: документ 42 уже закрыт");
}

TEST(Registry, WrappedCounterSkipsZeroAndOpenIds) {
  DocumentRegistry r;
  // The counter holds the last id given, so this leaves room for one more before the 32-bit limit,
  // 4294967295.
  r.set_last_id_for_test(4294967294u);
  EXPECT_EQ(r.insert(empty_doc("max")), 4294967295u);
  r.set_last_id_for_test(0);
  EXPECT_EQ(r.insert(empty_doc("one")), 1u);
  r.set_last_id_for_test(4294967295u);
  // 0 is never an id; 1 is still open, so the next free id is 2.
  EXPECT_EQ(r.insert(empty_doc("two")), 2u);
  EXPECT_EQ((*r.get(1))->label, "one");
  EXPECT_EQ((*r.get(4294967295u))->label, "max");
}

TEST(Registry, EditedPagesOnlyGrow) {
  auto d = empty_doc("x");
  mark_page_edited(*d, 3);
  mark_page_edited(*d, 3);
  EXPECT_TRUE(page_was_edited(*d, 3));
  EXPECT_FALSE(page_was_edited(*d, 2));
  // Page 3 was marked twice but is held once.
  EXPECT_EQ(d->edited_pages.size(), 1u);
}

}  // namespace
}  // namespace quorvan::core
