/*
 * Turns a qpdf dictionary of XObjects into a lookup from name to image or form, with no answer for
 * anything else.
 */
#include "pdf-core/editing/xobject_kinds.h"

#include <string>

namespace quorvan::core {

XObjectKindOf xobject_kinds_of(QPDFObjectHandle xobjects) {
  return [xobjects](std::string_view name) mutable -> std::optional<ContentObject> {
    if (!xobjects.isDictionary()) return std::nullopt;
    // qpdf keys carry their leading slash, so the name must too.
    QPDFObjectHandle x = xobjects.getKey(std::string(name));
    if (!x.isStream()) return std::nullopt;
    QPDFObjectHandle subtype = x.getDict().getKey("/Subtype");
    if (subtype.isNameAndEquals("/Image")) return ContentObject::Image;
    if (subtype.isNameAndEquals("/Form")) return ContentObject::Form;
    return std::nullopt;
  };
}

}  // namespace quorvan::core
