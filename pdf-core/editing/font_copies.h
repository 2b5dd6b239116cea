#pragma once
// A page's resources with copies of its composite fonts added under fresh /Font names, each given the
// widths its source's /W lacks (font_widths.h). Works on qpdf's objects; no PDFium.

#include <map>
#include <string>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf-core/editing/content_ops.h"

namespace quorvan::core {

// A copy of `resources` (its /Font dictionary copied too, so none shared with other pages changes) with the
// fonts of `added` under their names; throws when a name is taken or the font it copies is not one to copy.
QPDFObjectHandle with_font_copies(QPDFObjectHandle resources, const std::map<std::string, FontCopy>& added);

}  // namespace quorvan::core
