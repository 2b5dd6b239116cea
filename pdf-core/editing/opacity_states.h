#pragma once
// The /ExtGState resources of a page as far as opacity goes: read from its resources, and added to them as
// the states a content rewrite names (content_ops.h). Works on qpdf's objects; no PDFium.

#include <map>
#include <string>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf-core/editing/content_ops.h"

namespace quorvan::core {

// The opacities each /ExtGState name of `resources` sets (its numeric /ca and /CA).
std::map<std::string, ContentAlpha> opacities_of(QPDFObjectHandle resources);

// A copy of `resources` (direct, its /ExtGState too, so that no other page sharing them gets them) with each
// state of `added` under its name.
QPDFObjectHandle with_opacity_states(QPDFObjectHandle resources, const std::map<std::string, ContentAlpha>& added);

}  // namespace quorvan::core
