#pragma once
// A copy of a composite font that shows more of its CIDs at their program's advance: its Type0 dictionary
// and its descendant CIDFont copied (the font's own stay as other text uses them), the descendant's /W
// given the widths added. Works on qpdf's objects; no PDFium.

#include <map>
#include <optional>

#include <qpdf/QPDFObjectHandle.hh>

namespace quorvan::core {

// `font` (a Type0 font with one descendant) with `widths` (CID to thousandths, CIDs its /W does not give)
// added to its descendant's /W; the copy's descendant is an indirect object of the font's file. None for a
// font that is not so.
std::optional<QPDFObjectHandle> font_with_widths(QPDFObjectHandle font, const std::map<unsigned, double>& widths);

}  // namespace quorvan::core
