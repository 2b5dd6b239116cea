#pragma once
// The done mark of a comment in the file, as other readers write and read it: a hidden reply annotation
// (/Subtype /Text) whose /IRT is the comment, with /StateModel (Review) and /State (Completed). PDFium
// cannot write a reference into an annotation, so the replies are added to the saved bytes with qpdf.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pdf-core/save/pass_warnings.h"
#include "pdf-core/save/qpdf_update.h"

namespace quorvan::core {

inline constexpr std::string_view kReviewStateModel = "Review";
inline constexpr std::string_view kReviewCompleted = "Completed";

// A comment made by this save that is marked done: output page, its index in the page's /Annots, when
// it was marked (milliseconds since 1970; none: the time of the save) and who wrote the comment (blank:
// nobody named).
struct ReviewMark {
  std::uint64_t page = 0;
  int annotation = 0;
  std::optional<std::uint64_t> done_at_ms;
  std::optional<std::string> author;
  bool operator==(const ReviewMark&) const = default;
};

// `saved` with one Completed reply per mark, written out whole by qpdf. A mark whose page or annotation
// is missing is passed over; bytes qpdf cannot read or write come back as they were. An encrypted file is read
// with `password` and stays encrypted.
std::string with_review_marks(std::string saved, std::span<const ReviewMark> marks,
                              const std::optional<std::string>& password = std::nullopt,
                              PassWarnings* warnings = nullptr) noexcept;

// The same replies in an update section after `saved`, whose bytes stay as they are (a signed file's); none
// when no reply was added or the bytes cannot be read or extended. Over an encrypted file the section is
// encrypted as the file is.
std::optional<std::string> with_review_marks_in_update(std::string_view saved, std::span<const ReviewMark> marks,
                                                       const std::optional<std::string>& password = std::nullopt,
                                                       PassWarnings* warnings = nullptr) noexcept;
// The replies as a step of a session (qpdf_bytes.h); `marks` must outlive it.
QpdfStep review_marks_step(std::span<const ReviewMark> marks);

}  // namespace quorvan::core
