/*
 * Changes comments already in a PDF in two passes around a save. The first, on the PDFium
 * document, finds each comment by page and index, tags it with its place in the edit list and
 * rewrites its text. The second reads the saved bytes with qpdf, finds the comments again by tag,
 * takes the tags off and carries out removals, done marks and reopenings. Both passes need the
 * same mark and the same edits in the same order, because the tag holds nothing else to tell them
 * apart.
 */
#include "pdf-core/annotations/file_comment_edits.h"

#include <charconv>
#include <chrono>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "base/text/text_format.h"
#include "base/text/unicode.h"
#include "pdf-core/annotations/annotations.h"
#include "pdf-core/annotations/review_marks.h"
#include "pdf-core/annotations/review_reply.h"
#include "pdf-core/document/pdf_date.h"
#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/pdf/read_text.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace quorvan::core {
namespace {

using Handle = QPDFObjectHandle;

// The tag lives only between the two steps: the pass after the save takes it off again.
constexpr const char* kTag = "QuorvanFileEdit";
// qpdf spells keys with the slash and PDFium without it; the two constants must otherwise match,
// or the second pass finds no tag.
constexpr const char* kTagKey = "/QuorvanFileEdit";
// The annotation subtype numbers of PDFium, compared with what FPDFAnnot_GetSubtype returns.
constexpr int kSubtypeText = 1;
constexpr int kSubtypeFreeText = 3;

bool set_string(pdf::FPDF_ANNOTATION a, const char* key, std::string_view utf8, const pdf::PdfiumLock& lock) {
  const std::u16string wide = base::encode_utf16(utf8);
  return pdf::api(lock).FPDFAnnot_SetStringValue(a, key, reinterpret_cast<pdf::FPDF_WIDESTRING>(wide.c_str())) != 0;
}

// A missing key gives nullopt rather than an empty string, so a comment without the key never
// equals an expected value.
std::optional<std::string> string_of(pdf::FPDF_ANNOTATION a, const char* key, const pdf::PdfiumLock& lock) {
  if (!pdf::api(lock).FPDFAnnot_HasKey(a, key)) return std::nullopt;
  return pdf::read_utf16([&](unsigned char* buf, unsigned long len) {
    return pdf::api(lock).FPDFAnnot_GetStringValue(a, key, reinterpret_cast<pdf::FPDF_WCHAR*>(buf), len);
  });
}

// The tag of edit `number` under `mark`.
std::string tag_text(std::string_view mark, std::size_t number) {
  return std::string(mark) + " " + std::to_string(number);
}

// The edit a tag names; none for a tag of another mark.
std::optional<std::size_t> tagged_edit(std::string_view tag, std::string_view mark) {
  // With the mark "Q12", the tag "Q12 7" names edit 7, while "Q123 7" is turned away because no
  // space follows the mark.
  if (mark.empty() || tag.size() <= mark.size() + 1 || !tag.starts_with(mark) || tag[mark.size()] != ' ')
    return std::nullopt;
  const std::string_view digits = tag.substr(mark.size() + 1);
  std::size_t number = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The whole rest must be one number: "7x" parses as 7 but leaves a character over, so it names
  // no edit.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

// Checks that the comment is still the one the edit was made for before it writes anything, so a
// mismatch leaves this comment untouched.
Status tag_one(pdf::PdfDocument& output, const FileCommentEdit& e, std::size_t number, std::string_view mark,
               const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  auto changed = [&](std::string_view why) -> Status {
    // Page and index count from zero in the edit and from one in the message: page 0, index 2
    // reads as page 1, comment 3.
    return fail(CoreError::malformed(
        base::fill("примечание из файла уже не то: {} (страница {}, примечание {})", why, e.page + 1, e.index + 1)));
  };
  pdf::Page page = pdf::load_page_at(output.get(), e.page, lock);
  if (!page) return fail(pdf::pdfium_refused());
  const int count = api.FPDFPage_GetAnnotCount(page.get());
  if (count <= 0 || e.index >= static_cast<std::uint32_t>(count)) return changed("его нет на странице");
  pdf::Annot a{api.FPDFPage_GetAnnot(page.get(), static_cast<int>(e.index))};
  if (!a) return changed("его нет на странице");
  const int want = e.kind == FileCommentKind::Note ? kSubtypeText : kSubtypeFreeText;
  // An annotation with /IRT is a reply to another one, so it is refused even when its subtype
  // fits.
  if (api.FPDFAnnot_GetSubtype(a.get()) != want || api.FPDFAnnot_HasKey(a.get(), "IRT")) {
    return changed("на его месте другое");
  }
  // The name is compared only when the edit gives one; otherwise index and kind alone decide.
  if (e.nm && string_of(a.get(), "NM", lock) != e.nm) return changed("на его месте другое");
  // One object listed on two pages is still one comment. A tag of another mark is written over.
  if (auto tag = string_of(a.get(), kTag, lock); tag && tagged_edit(*tag, mark)) {
    return changed("оно названо в плане дважды");
  }
  // The tag comes before the early return below, since removals and done marks are carried out
  // later and find their comment only through it.
  if (!set_string(a.get(), kTag, tag_text(mark, number), lock)) return fail(pdf::pdfium_refused());
  if (!e.contents || e.remove) return {};
  // The appearance of a free-text annotation holds its drawn text, so new contents need a new
  // drawing; a note only gets new strings.
  if (want == kSubtypeFreeText) return redraw_callout_text(page.get(), a.get(), *e.contents, lock);
  if (!set_string(a.get(), "M", current_pdf_date(), lock) || !set_string(a.get(), "Contents", *e.contents, lock)) {
    return fail(pdf::pdfium_refused());
  }
  return {};
}

// A page's annotation list with the page it hangs on.
struct AnnotList {
  Handle page;
  Handle annots;
};

// Gives the object's identity, which a direct value lacks; such a link therefore matches nothing
// in the sets of the second pass.
std::optional<QPDFObjGen> reference_of(Handle dict, const char* key) {
  Handle v = dict.getKey(key);
  if (!v.isIndirect()) return std::nullopt;
  return v.getObjGen();
}

bool is_review_reply(Handle a) {
  Handle model = a.getKey("/StateModel");
  return model.isString() && model.getUTF8Value() == kReviewStateModel;
}

std::string date_of(const FileCommentEdit& e) {
  if (!e.done_at) return current_pdf_date();
  return pdf_date(std::chrono::system_clock::time_point(std::chrono::milliseconds(*e.done_at)));
}

// `gone` grown by every annotation that answers one in it (replies of replies too; a loop of /IRT ends
// as the set stops growing), then by the pop-ups that belong to one in it.
void add_replies_and_popups(const std::vector<AnnotList>& lists, std::set<QPDFObjGen>& gone) {
  // Repeats because a reply may be listed before the comment it answers. If C answers B, B answers
  // A and the order is C, B, A, the first round adds B, the second C, and the third finds nothing
  // and ends the loop.
  for (bool grew = true; grew;) {
    grew = false;
    for (AnnotList l : lists) {
      for (Handle a : l.annots.aitems()) {
        if (!a.isIndirect() || !a.isDictionary() || gone.contains(a.getObjGen())) continue;
        const auto irt = reference_of(a, "/IRT");
        if (irt && gone.contains(*irt)) grew = gone.insert(a.getObjGen()).second || grew;
      }
    }
  }
  std::set<QPDFObjGen> popups;
  for (AnnotList l : lists) {
    for (Handle a : l.annots.aitems()) {
      if (!a.isIndirect() || !a.isDictionary() || !a.getKey("/Subtype").isNameAndEquals("/Popup")) continue;
      // A pop-up goes with the comment it belongs to; one that belongs to another stays.
      const auto parent = reference_of(a, "/Parent");
      if (parent && gone.contains(*parent)) popups.insert(a.getObjGen());
    }
  }
  // The link is followed from the owner's side too, which catches a pop-up that has no /Parent of
  // its own.
  for (const QPDFObjGen& owner : std::set<QPDFObjGen>(gone)) {
    for (AnnotList l : lists) {
      for (Handle a : l.annots.aitems()) {
        if (!a.isIndirect() || a.getObjGen() != owner) continue;
        Handle popup = a.getKey("/Popup");
        if (!popup.isIndirect() || !popup.isDictionary() || !popup.getKey("/Subtype").isNameAndEquals("/Popup"))
          continue;
        const auto parent = reference_of(popup, "/Parent");
        // A pop-up whose /Parent is a different annotation stays, even though this owner points to
        // it.
        if (!parent || *parent == owner) popups.insert(popup.getObjGen());
      }
    }
  }
  gone.insert(popups.begin(), popups.end());
}

}  // namespace

std::string new_file_comment_mark() {
  std::random_device random;
  // The mark is a letter and digits without a space, so the first space in a tag is where its
  // number begins.
  std::string mark = "Q";
  for (int i = 0; i < 4; ++i) mark += std::to_string(random());
  return mark;
}

// Stops at the first failure; comments handled before it keep their tags and new text in `output`.
Status tag_file_comments(pdf::PdfDocument& output, std::span<const FileCommentEdit> edits, std::string_view mark,
                         const pdf::PdfiumLock& lock) {
  for (std::size_t i = 0; i < edits.size(); ++i)
    if (auto st = tag_one(output, edits[i], i, mark, lock); !st) return st;
  return {};
}

Result<std::string> with_file_comment_edits(const std::string& saved, std::span<const FileCommentEdit> edits,
                                            std::string_view mark, const std::optional<std::string>& password) {
  // Without edits the bytes go back as they came, neither parsed nor written anew.
  if (edits.empty()) return saved;
  try {
    QPDF q;
    read_qpdf(q, saved, password);
    NewObjects made(q);
    std::vector<AnnotList> lists;
    std::set<QPDFObjGen> seen;  // an annotation list shared by pages is walked once
    for (QPDFPageObjectHelper& p : QPDFPageDocumentHelper(q).getAllPages()) {
      Handle page = p.getObjectHandle();
      Handle annots = page.getKey("/Annots");
      if (!annots.isArray()) continue;
      if (annots.isIndirect() && !seen.insert(annots.getObjGen()).second) continue;
      lists.push_back({page, annots});
    }
    // The list index is kept with the annotation because a reply has to be added to the same page
    // and list.
    struct Found {
      std::size_t list = 0;
      Handle annot;
    };
    std::vector<std::optional<Found>> found(edits.size());
    for (std::size_t l = 0; l < lists.size(); ++l) {
      Handle annots = lists[l].annots;
      for (int i = 0; i < annots.getArrayNItems(); ++i) {
        Handle a = annots.getArrayItem(i);
        if (!a.isDictionary() || !a.hasKey(kTagKey)) continue;
        Handle tag = a.getKey(kTagKey);
        const auto edit = tag.isString() ? tagged_edit(tag.getUTF8Value(), mark) : std::nullopt;
        if (!edit) continue;  // not this save's
        // Taken off before the number is checked, so a tag with an unusable number does not stay
        // in the file either. An object listed twice has no tag left at its second listing.
        a.removeKey(kTagKey);
        const std::size_t number = *edit;
        if (number >= edits.size() || found[number]) continue;
        // Replies and removals name the comment by reference.
        if (!a.isIndirect()) {
          // The new reference must also replace the array item, or the list would still hold the
          // direct object and removal by identity would miss it.
          a = q.makeIndirectObject(a);
          annots.setArrayItem(i, a);
        }
        found[number] = Found{l, a};
      }
    }
    // Removals are only collected here and erased at the end, since replies and pop-ups may sit in
    // the lists of other pages.
    std::set<QPDFObjGen> gone;
    std::set<QPDFObjGen> reopened;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      if (!found[i]) continue;  // under a cover: gone already
      const FileCommentEdit& e = edits[i];
      Handle a = found[i]->annot;
      if (e.remove) {
        gone.insert(a.getObjGen());
        // Removal wins: new contents or a done state in the same edit are not looked at.
        continue;
      }
      // Rich text would be shown over the rewritten plain text by the readers that read it.
      if (e.contents) a.removeKey("/RC");
      if (e.done == true) {
        AnnotList l = lists[found[i]->list];
        append_review_reply(made, l.page, l.annots, a, kReviewCompleted, date_of(e), e.author);
      } else if (e.done == false) {
        reopened.insert(a.getObjGen());
      }
    }
    // Open again: its review replies go (a later None reply is shown differently by different readers).
    for (AnnotList l : lists) {
      for (Handle a : l.annots.aitems()) {
        if (!a.isIndirect() || !a.isDictionary() || !is_review_reply(a)) continue;
        const auto irt = reference_of(a, "/IRT");
        if (irt && reopened.contains(*irt)) gone.insert(a.getObjGen());
      }
    }
    // Runs after the review replies of reopened comments are in the set, so that answers and
    // pop-ups hanging on those replies go with them.
    add_replies_and_popups(lists, gone);
    if (!gone.empty()) {
      for (AnnotList l : lists) {
        // Walks backwards because erasing shifts the later items: taking out index 2 of 5 moves
        // only 3 and 4, which have been visited.
        for (int i = l.annots.getArrayNItems() - 1; i >= 0; --i) {
          Handle a = l.annots.getArrayItem(i);
          if (a.isIndirect() && gone.contains(a.getObjGen())) l.annots.eraseItem(i);
        }
      }
    }
    return write_qpdf(q);
  } catch (const std::exception&) {
    // An exception from reading, editing or writing becomes this one failure, so the caller never
    // gets partly edited bytes.
    return fail(CoreError::pdfium("примечания из файла не удалось изменить: файл не читается"));
  }
}

}  // namespace quorvan::core
