#include "pdf-core/annotations/markup_blending.h"

#include <vector>

#include "pdf-core/annotations/annotation_appearance.h"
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

// Gives the states in `q`; false when no annotation is marked. `changed` receives the objects an update
// writes again.
bool blend(QPDF& q, std::vector<QPDFObjGen>& changed) {
  const std::string mark = "/" + std::string(kTranslucentMark);
  bool any = false;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
    Handle annots = page.getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) continue;
    const Handle holder = annots.isIndirect() ? annots : page.getObjectHandle();
    for (Handle a : annots.getArrayAsVector()) {
      if (!a.isDictionary() || !a.hasKey(mark)) continue;
      any = true;
      a.removeKey(mark);
      changed.push_back(a.isIndirect() ? a.getObjGen() : holder.getObjGen());
      Handle ap = a.getKey("/AP");
      Handle normal = ap.isDictionary() ? ap.getKey("/N") : Handle::newNull();
      if (!normal.isStream()) continue;
      // The content names nothing but this state; PDFium's unused one goes.
      Handle states = Handle::newDictionary();
      states.replaceKey("/" + std::string(kTranslucentState), translucent_state(a));
      Handle resources = Handle::newDictionary();
      resources.replaceKey("/ExtGState", states);
      normal.getDict().replaceKey("/Resources", resources);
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
  if (!marked(saved)) return std::nullopt;
  try {
    QPDF q;
    read_qpdf(q, saved, password);
    std::vector<QPDFObjGen> changed;
    if (!blend(q, changed)) return std::nullopt;
    return write_qpdf(q);
  } catch (const std::exception& e) {
    warn(warnings, kStep, e);
    return std::nullopt;
  }
}

std::optional<std::string> blend_marked_appearances_in_update(std::string_view saved,
                                                              const std::optional<std::string>& password,
                                                              PassWarnings* warnings) noexcept {
  if (!marked(saved)) return std::nullopt;
  return update_with(
      saved, [](QPDF& q, std::vector<QPDFObjGen>& changed) { return blend(q, changed); }, password, kStep, warnings);
}

}  // namespace quorvan::core
