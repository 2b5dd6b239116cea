#include "pdf-core/annotations/updated_annotations.h"

#include <cstdint>
#include <map>
#include <set>

namespace quorvan::core {

namespace {

using Handle = QPDFObjectHandle;

bool annotation_like(Handle o) { return o.isDictionary() && o.getKey("/Subtype").isName() && o.hasKey("/Rect"); }

bool after(const std::map<QPDFObjGen, QPDFXRefEntry>& xref, std::size_t kept, const QPDFXRefEntry& e) {
  if (e.getType() == 1) return static_cast<std::uint64_t>(e.getOffset()) >= kept;
  if (e.getType() == 2) {
    auto stream = xref.find(QPDFObjGen(e.getObjStreamNumber(), 0));
    return stream != xref.end() && stream->second.getType() == 1 &&
           static_cast<std::uint64_t>(stream->second.getOffset()) >= kept;
  }
  return false;
}

}  // namespace

bool written_after(const std::map<QPDFObjGen, QPDFXRefEntry>& xref, std::size_t kept, Handle object) {
  auto it = xref.find(object.getObjGen());
  return it == xref.end() || after(xref, kept, it->second);
}

std::vector<UpdatedAnnotation> annotations_written_after(QPDF& q, std::size_t kept) {
  const auto xref = q.getXRefTable();
  std::vector<UpdatedAnnotation> out;
  std::set<QPDFObjGen> seen;
  auto take = [&](Handle a, Handle holder) {
    if (!annotation_like(a)) return;
    if (a.isIndirect() && !seen.insert(a.getObjGen()).second) return;
    out.push_back({a, a.isIndirect() ? a : holder});
  };
  auto take_inline = [&](Handle annots, Handle holder) {
    if (!annots.isArray()) return;
    for (Handle a : annots.getArrayAsVector())
      if (!a.isIndirect()) take(a, holder);
  };
  for (const auto& [og, e] : xref) {
    if (!after(xref, kept, e)) continue;
    Handle o = q.getObject(og);
    if (o.isArray()) {
      take_inline(o, o);
    } else if (o.isDictionary() && o.getKey("/Type").isNameAndEquals("/Page")) {
      Handle annots = o.getKey("/Annots");
      take_inline(annots, annots.isIndirect() ? annots : o);
    } else {
      take(o, o);
    }
  }
  return out;
}

}  // namespace quorvan::core
