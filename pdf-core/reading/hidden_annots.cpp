/*
 * Sets the Hidden flag on chosen annotations of a loaded page for as long as one object lives. The
 * constructor widens the given indices to replies and pop-ups, sets the flag and records the old
 * flags; the destructor writes those back. Records are kept by index, so the page's annotation
 * list must not change in between.
 */
#include "pdf-core/reading/hidden_annots.h"

#include <set>

#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdf/pdfium_api.h"

namespace quorvan::core {
namespace {

constexpr int kHiddenFlag = 2;
constexpr int kSubtypePopup = 16;

// The index on `page` of the annotation `a` names under `key`, or -1.
int linked_index(pdf::FPDF_PAGE page, pdf::FPDF_ANNOTATION a, const char* key, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  if (!api.FPDFAnnot_HasKey(a, key)) return -1;
  pdf::Annot linked{api.FPDFAnnot_GetLinkedAnnot(a, key)};
  return linked ? api.FPDFPage_GetAnnotIndex(page, linked.get()) : -1;
}

// `indices` grown by the replies to them (a loop of /IRT ends as the set stops growing), then by the
// pop-ups that belong to one of them.
std::set<int> with_replies_and_popups(pdf::FPDF_PAGE page, std::span<const std::uint32_t> indices, int count,
                                      const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  std::set<int> gone;
  // The comparison is unsigned, so a huge index is dropped before the cast to int could turn it
  // negative.
  for (std::uint32_t i : indices)
    if (i < static_cast<std::uint32_t>(count)) gone.insert(static_cast<int>(i));
  if (gone.empty()) return gone;
  std::vector<int> answers(count, -1), popups(count, -1), parents(count, -1);
  for (int i = 0; i < count; ++i) {
    pdf::Annot a{api.FPDFPage_GetAnnot(page, i)};
    if (!a) continue;
    answers[i] = linked_index(page, a.get(), "IRT", lock);
    popups[i] = linked_index(page, a.get(), "Popup", lock);
    if (api.FPDFAnnot_GetSubtype(a.get()) == kSubtypePopup) parents[i] = linked_index(page, a.get(), "Parent", lock);
  }
  // Repeats until a pass adds nothing, since a reply may stand before the annotation it answers.
  // With 3 answering 5, 5 answering 7 and 7 chosen, the first pass adds 5, the second adds 3 and
  // the third ends the loop.
  for (bool grew = true; grew;) {
    grew = false;
    for (int i = 0; i < count; ++i)
      if (answers[i] >= 0 && gone.contains(answers[i])) grew = gone.insert(i).second || grew;
  }
  // A pop-up may be tied by its owner's /Popup or by its own /Parent, and either is enough. They
  // are collected apart so that gone does not change while it is being tested.
  std::set<int> owned;
  for (int i = 0; i < count; ++i) {
    if (gone.contains(i) && popups[i] >= 0) owned.insert(popups[i]);
    if (parents[i] >= 0 && gone.contains(parents[i])) owned.insert(i);
  }
  gone.insert(owned.begin(), owned.end());
  return gone;
}

}  // namespace

HiddenAnnots::HiddenAnnots(pdf::FPDF_PAGE page, std::span<const std::uint32_t> indices, const pdf::PdfiumLock& lock)
    : page_(page), lock_(lock) {
  if (indices.empty()) return;
  const auto& api = pdf::api(lock);
  const int count = api.FPDFPage_GetAnnotCount(page);
  for (int i : with_replies_and_popups(page, indices, count, lock)) {
    pdf::Annot a{api.FPDFPage_GetAnnot(page, i)};
    if (!a) continue;
    const int flags = api.FPDFAnnot_GetFlags(a.get());
    // An annotation that was already hidden, or whose flags could not be set, is not recorded, so
    // the destructor leaves it alone.
    if ((flags & kHiddenFlag) != 0 || !api.FPDFAnnot_SetFlags(a.get(), flags | kHiddenFlag)) continue;
    kept_.push_back({i, flags});
  }
}

HiddenAnnots::~HiddenAnnots() {
  const auto& api = pdf::api(lock_);
  for (const Kept& k : kept_) {
    pdf::Annot a{api.FPDFPage_GetAnnot(page_, k.index)};
    if (a) api.FPDFAnnot_SetFlags(a.get(), k.flags);
  }
}

}  // namespace quorvan::core
