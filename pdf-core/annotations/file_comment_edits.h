#pragma once
// Changes to the comments a source file already holds (FileCommentEdit), in two steps of a save.
//
// Before the other phases, while the plan's page and index still name the annotation as the file has it,
// each one is checked and tagged under PDFium (covers and new annotations change the indexes later), and
// a rewritten one gets its text, and a callout its appearance, at once. After the save a qpdf pass finds
// the tags again, writes the done marks (review_marks.h), takes off the removed comments with their
// pop-ups and replies, and drops the tags.

#include <span>
#include <string>
#include <string_view>

#include "pdf-core/core_error.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/annotations/annotation_records.h"

namespace quorvan::core {

// The mark of one save's tags: random, so that a tag a file already carries (left by an earlier save that
// failed, or written by anyone) is never taken for one of this save's.
std::string new_file_comment_mark();

// Tags edit i's annotation with `mark` and i. Expects the caller to hold PDFIUM_LOCK. Malformed
// "примечание из файла уже не то: ..." when an edit's annotation is missing, a reply, of another kind or of
// another name; Pdfium for a refused step.
Status tag_file_comments(pdf::PdfDocument& output, std::span<const FileCommentEdit> edits, std::string_view mark,
                         const pdf::PdfiumLock& lock);

// The saved bytes with the comments tagged with `mark` changed (edit i tagged i by tag_file_comments); a tag
// of another mark is left as it is. A tag not found (its annotation went under a cover) changes nothing.
// Takes no lock. An encrypted file is read with `password` and stays encrypted. Errors: Pdfium when qpdf
// cannot read or write the bytes.
Result<std::string> with_file_comment_edits(const std::string& saved, std::span<const FileCommentEdit> edits,
                                            std::string_view mark,
                                            const std::optional<std::string>& password = std::nullopt);

}  // namespace quorvan::core
