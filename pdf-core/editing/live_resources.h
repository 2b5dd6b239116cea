#pragma once
// The resources a page written with its live edits needs: its own, with what the rewritten content names
// beside them. Works on qpdf's objects; no PDFium.

#include <map>
#include <string>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf-core/editing/content_ops.h"

namespace quorvan::core {

// A copy of the page's own `resources` with the opacity `states` (opacity_states.h) and the font `copies`
// (font_copies.h) that the live edits add; throws as with_font_copies does.
QPDFObjectHandle with_live_additions(QPDFObjectHandle resources, const std::map<std::string, ContentAlpha>& states,
                                     const std::map<std::string, FontCopy>& copies);

}  // namespace quorvan::core
