/*
 * Rebuilds direct arrays and dictionaries item by item and hands references to qpdf, whose
 * copyForeignObject takes indirect objects.
 */
#include "pdf-core/editing/foreign_copy.h"

namespace quorvan::core {

QPDFObjectHandle foreign_copy(QPDF& into, QPDFObjectHandle h) {
  using Handle = QPDFObjectHandle;
  if (h.isIndirect()) return into.copyForeignObject(h);
  if (h.isArray()) {
    Handle out = Handle::newArray();
    for (Handle item : h.getArrayAsVector()) out.appendItem(foreign_copy(into, item));
    return out;
  }
  if (h.isDictionary()) {
    Handle out = Handle::newDictionary();
    for (const std::string& k : h.getKeys()) out.replaceKey(k, foreign_copy(into, h.getKey(k)));
    return out;
  }
  // A direct scalar crosses as text, so the copy has no tie to its file.
  return Handle::parse(h.unparse());
}

}  // namespace quorvan::core
