#pragma once
// What the names of a page's /XObject resources draw, read through qpdf's library.

#include "pdf-core/editing/content_ops.h"
#include "pdf-core/save/qpdf_bytes.h"

#include <qpdf/QPDFObjectHandle.hh>

namespace quorvan::core {

// The kinds of the XObjects of `xobjects` (a page's /XObject dictionary, or null) by their names.
XObjectKindOf xobject_kinds_of(QPDFObjectHandle xobjects);

}  // namespace quorvan::core
