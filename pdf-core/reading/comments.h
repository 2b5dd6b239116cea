#pragma once
// The comments a document's file holds (notes and free-text callouts, replies left out) with their review
// state (review_marks.h), read from the bytes the document was opened from.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json_write.h"
#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"
#include "pdf-core/color.h"

namespace quorvan::core {

struct DocumentComment {
  std::uint32_t page = 0;   // 0-based
  std::uint32_t index = 0;  // in the page's /Annots
  std::string kind;         // "note" (/Text) or "callout" (/FreeText)
  std::string contents;
  std::optional<std::string> author;
  Color color{};                         // /C as bytes; grey without one
  bool done = false;                     // the last Review state reply says Completed
  std::optional<std::uint64_t> done_at;  // its /M, milliseconds since 1970
  std::optional<std::string> nm;         // the annotation's own name, which a change checks
};

inline constexpr std::size_t kMaxCommentsListed = 5000;

// The bytes a document was opened from and its password, for comments_in_bytes.
struct CommentSource {
  std::string bytes;
  std::optional<std::string> password;
};
// Takes no PDFium lock. Errors: Io when the file cannot be read again.
Result<CommentSource> comment_source_of(OwnedDocument& doc);

// Comments in page order and /Annots order, at most 5000. A reply (/IRT) is not a comment; a reply with
// /StateModel (Review) sets the state of the comment it answers, a later reply over an earlier one. Pages
// and annotations are read from the page tree with qpdf, without PDFium, so the caller need not hold the
// document (a long document with many links takes most of a second). Bytes qpdf cannot read hold none.
std::vector<DocumentComment> comments_in_bytes(std::string_view bytes, const std::optional<std::string>& password);

}  // namespace quorvan::core

template <>
struct quorvan::json::Fields<quorvan::core::DocumentComment> {
  using T = quorvan::core::DocumentComment;
  static constexpr auto list = std::make_tuple(
      field("page", &T::page), field("index", &T::index), field("kind", &T::kind), field("contents", &T::contents),
      field("author", &T::author, quorvan::json::Empty::Omit), field("color", &T::color), field("done", &T::done),
      field("doneAt", &T::done_at, quorvan::json::Empty::Omit), field("nm", &T::nm, quorvan::json::Empty::Omit));
};
