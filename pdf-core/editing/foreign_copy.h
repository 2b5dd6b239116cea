#pragma once
// Objects of one file copied into another through qpdf's library, with what they reference.

#include "pdf-core/save/qpdf_bytes.h"

#include <qpdf/QPDFObjectHandle.hh>

namespace quorvan::core {

// A copy in `into` of `h`, an object of another file, direct or not; qpdf copies each object it reaches once
// per source file. Throws as qpdf does.
QPDFObjectHandle foreign_copy(QPDF& into, QPDFObjectHandle h);

}  // namespace quorvan::core
