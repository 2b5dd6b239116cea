/*
 * Writes done marks as reply annotations into saved bytes. add_review_marks finds each comment by
 * page and index, makes sure it is an indirect object, and has append_review_reply build the reply
 * and add it to the page's array. review_marks_step wraps this as one change, which the two public
 * functions run either as a full rewrite or as an appended update.
 */
#include "pdf-core/annotations/review_marks.h"
#include "pdf-core/annotations/review_reply.h"

#include <chrono>
#include <vector>

#include "pdf-core/document/pdf_date.h"
#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/save/qpdf_update.h"
#include "base/text/unicode.h"
#include "pdf-core/reading/reading_text.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace quorvan::core {
namespace {

using Handle = QPDFObjectHandle;

constexpr std::string_view kStep = "отметки «выполнено»";
// The Hidden bit of an annotation's /F: readers neither show nor print the reply.
constexpr int kFlagHidden = 2;

// The test is for presence, not value: a stored 0 gives the first moment of 1970, not the time of
// the save.
std::string date_of(const ReviewMark& m) {
  if (!m.done_at_ms) return current_pdf_date();
  return pdf_date(std::chrono::system_clock::time_point(std::chrono::milliseconds(*m.done_at_ms)));
}

}  // namespace

// `comment` must already be indirect, since /IRT has to be written as a reference to it.
void append_review_reply(NewObjects& made, Handle page, Handle annots, Handle comment, std::string_view state,
                         const std::string& when, const std::optional<std::string>& author) {
  Handle reply = Handle::newDictionary();
  reply.replaceKey("/Type", Handle::newName("/Annot"));
  reply.replaceKey("/Subtype", Handle::newName("/Text"));
  Handle rect = comment.getKey("/Rect");
  // Copied, because handles to one direct array share it, and a later change to either rectangle
  // would move both.
  reply.replaceKey("/Rect", rect.isArray() ? rect.shallowCopy() : Handle::parse("[0 0 0 0]"));
  reply.replaceKey("/F", Handle::newInteger(kFlagHidden));
  reply.replaceKey("/P", page);
  reply.replaceKey("/IRT", comment);
  reply.replaceKey("/StateModel", Handle::newUnicodeString(std::string(kReviewStateModel)));
  reply.replaceKey("/State", Handle::newUnicodeString(std::string(state)));
  reply.replaceKey("/CreationDate", Handle::newString(when));
  reply.replaceKey("/M", Handle::newString(when));
  if (author && !is_blank(*author)) {
    reply.replaceKey("/T", Handle::newUnicodeString(std::string(base::trim_white_space(*author))));
  }
  // Appending keeps the earlier indexes valid for the marks still to come: in an array of three
  // the first reply becomes item 3, and a mark for item 2 still finds its comment.
  annots.appendItem(made.object(reply));
}

namespace {

// Adds the replies of `marks` to `q`; the objects of the file that changed go to `changed` (the replies and
// comments made indirect are new and not named). False when none was added.
bool add_review_marks(QPDF& q, NewObjects& made, std::span<const ReviewMark> marks, std::vector<QPDFObjGen>& changed) {
  const auto pages = QPDFPageDocumentHelper(q).getAllPages();
  bool added = false;
  for (const ReviewMark& m : marks) {
    if (m.page >= pages.size()) continue;
    Handle page = pages[m.page].getObjectHandle();
    Handle annots = page.getKey("/Annots");
    if (!annots.isArray() || m.annotation < 0 || m.annotation >= annots.getArrayNItems()) continue;
    Handle comment = annots.getArrayItem(m.annotation);
    if (!comment.isDictionary()) continue;
    // PDFium writes its annotations inline; a reply needs a reference to point with.
    if (!comment.isIndirect()) {
      comment = made.object(comment);
      // The array slot must hold the same new object that /IRT will name, or the reply would point
      // at a comment the page does not list.
      annots.setArrayItem(m.annotation, comment);
    }
    append_review_reply(made, page, annots, comment, kReviewCompleted, date_of(m), m.author);
    // The array may stand inline in its page, so the whole chain from the catalog down is given to
    // choose the object to write again.
    changed.push_back(update_holder_of({q.getRoot(), page, annots}));
    added = true;
  }
  return added;
}

}  // namespace

std::string with_review_marks(std::string saved, std::span<const ReviewMark> marks,
                              const std::optional<std::string>& password, PassWarnings* warnings) noexcept {
  if (marks.empty()) return saved;
  const QpdfStep steps[] = {review_marks_step(marks)};
  auto out = rewrite_with_steps(saved, steps, password, warnings);
  // Without a result the caller gets its own bytes back, so a failed pass loses the marks but not
  // the save.
  return out ? std::move(*out) : saved;
}

std::optional<std::string> with_review_marks_in_update(std::string_view saved, std::span<const ReviewMark> marks,
                                                       const std::optional<std::string>& password,
                                                       PassWarnings* warnings) noexcept {
  if (marks.empty()) return std::nullopt;
  return update_with(saved, review_marks_step(marks).change, password, kStep, warnings);
}

QpdfStep review_marks_step(std::span<const ReviewMark> marks) {
  return {kStep, [marks](QPDF& q, NewObjects& made, std::vector<QPDFObjGen>& changed) {
            return add_review_marks(q, made, marks, changed);
          }};
}

}  // namespace quorvan::core
