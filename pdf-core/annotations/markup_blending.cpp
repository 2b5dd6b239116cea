/*
 * Gives marked annotations the graphics state that their appearance content already names. Both
 * entry points go through blending_step, which looks for the mark in the raw bytes first, so that
 * without one qpdf is not started. Otherwise its step runs blend, which gathers the annotations,
 * takes off the marks and replaces the resources of each normal appearance stream, listing the
 * touched objects for an update to write again.
 */
#include "pdf-core/annotations/markup_blending.h"

#include <vector>

#include "pdf-core/annotations/annotation_appearance.h"
#include "pdf-core/annotations/updated_annotations.h"
#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/save/qpdf_update.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace quorvan::core {

namespace {

using Handle = QPDFObjectHandle;

constexpr std::string_view kStep = "прозрачность пометок";

Handle translucent_state(Handle annot) {
  Handle ca = annot.getKey("/CA");
  const double alpha = ca.isNumber() ? ca.getNumericValue() : 1.0;
  Handle gs = Handle::parse("<< /Type /ExtGState >>");
  gs.replaceKey("/ca", Handle::newReal(alpha, 3));
  gs.replaceKey("/CA", Handle::newReal(alpha, 3));
  gs.replaceKey("/BM",
                Handle::newName(annot.getKey("/Subtype").isNameAndEquals("/Highlight") ? "/Multiply" : "/Normal"));
  return gs;
}

// The marked annotations of `q`, each with the object an update writes again: those written after the first
// `kept` bytes, or every page's when there is no such boundary.
std::vector<UpdatedAnnotation> marked_annotations(QPDF& q, std::optional<std::size_t> kept) {
  const std::string mark = "/" + std::string(kTranslucentMark);
  std::vector<UpdatedAnnotation> out;
  if (kept) {
    for (UpdatedAnnotation& a : annotations_written_after(q, *kept))
      if (a.annot.hasKey(mark)) out.push_back(std::move(a));
    return out;
  }
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
    Handle annots = page.getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) continue;
    // An inline annotation has no number of its own, so the array is written again when it is
    // indirect, otherwise the page.
    const Handle holder = annots.isIndirect() ? annots : page.getObjectHandle();
    for (Handle a : annots.getArrayAsVector())
      if (a.isDictionary() && a.hasKey(mark)) out.push_back({a, a.isIndirect() ? a : holder});
  }
  return out;
}

// Gives the states in `q`; false when no annotation is marked. `changed` receives the objects an update
// writes again.
bool blend(QPDF& q, std::vector<QPDFObjGen>& changed, std::optional<std::size_t> kept) {
  const std::string mark = "/" + std::string(kTranslucentMark);
  bool any = false;
  {
    for (auto& [a, holder] : marked_annotations(q, kept)) {
      any = true;
      a.removeKey(mark);
      changed.push_back(holder.getObjGen());
      Handle ap = a.getKey("/AP");
      Handle normal = ap.isDictionary() ? ap.getKey("/N") : Handle::newNull();
      // Without a single /N stream (no /AP, or a dictionary of states) the annotation only loses
      // its mark, which still counts as a change.
      if (!normal.isStream()) continue;
      // The content names nothing but this state; PDFium's unused one goes.
      Handle states = Handle::newDictionary();
      states.replaceKey("/" + std::string(kTranslucentState), translucent_state(a));
      Handle resources = Handle::newDictionary();
      resources.replaceKey("/ExtGState", states);
      normal.getDict().replaceKey("/Resources", resources);
      // A stream is always an indirect object, so writing the annotation's holder again would not
      // carry its new resources.
      changed.push_back(normal.getObjGen());
    }
  }
  return any;
}

bool marked(std::string_view saved) {
  return saved.find("/" + std::string(kTranslucentMark)) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> blend_marked_appearances(std::string_view saved, const std::optional<std::string>& password,
                                                    PassWarnings* warnings) noexcept {
  auto step = blending_step(saved, std::nullopt);
  if (!step) return std::nullopt;
  return rewrite_with_steps(saved, std::span(&*step, 1), password, warnings);
}

std::optional<std::string> blend_marked_appearances_in_update(std::string_view saved,
                                                              const std::optional<std::string>& password,
                                                              PassWarnings* warnings) noexcept {
  // The boundary is 0, not none: the annotations are then found through the cross-reference table
  // instead of by walking the pages.
  auto step = blending_step(saved, 0);
  if (!step) return std::nullopt;
  return update_with(saved, step->change, password, kStep, warnings);
}

std::optional<QpdfStep> blending_step(std::string_view saved, std::optional<std::size_t> kept) {
  // With 1000 of 1200 bytes kept, only the last 200 are searched. The clamp keeps substr from
  // throwing when `kept` exceeds the size.
  if (!marked(saved.substr(std::min(kept.value_or(0), saved.size())))) return std::nullopt;
  return QpdfStep{kStep,
                  [kept](QPDF& q, NewObjects&, std::vector<QPDFObjGen>& changed) { return blend(q, changed, kept); }};
}

}  // namespace quorvan::core
