#pragma once
// The annotations an update wrote: those among the objects after the first `kept` bytes of a file read with
// qpdf's library, found without walking the page tree (which reads every page of a large file, and the object
// streams that hold them, for the few objects an update changed). An annotation counts when it is an object
// of its own written after `kept`, or stands inline in a page or an /Annots array written after it.

// qpdf's handles are shared pointers throughout.
#define POINTERHOLDER_TRANSITION 4

#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include <qpdf/QPDF.hh>

namespace quorvan::core {

struct UpdatedAnnotation {
  QPDFObjectHandle annot;
  QPDFObjectHandle holder;  // the object an update writes again when the annotation changes
};

// Each such annotation of `q` once, in the order of the objects' numbers.
std::vector<UpdatedAnnotation> annotations_written_after(QPDF& q, std::size_t kept);

// The annotations of `q`, which was read from `pdf` or from a packing of it that keeps its numbers, whose
// text holds `key` (such as "/DA"): found by the key in `pdf`'s bytes, without walking the page tree. None
// when `pdf` holds objects compressed in object streams or its table cannot be read; the caller walks the
// pages then.
std::optional<std::vector<UpdatedAnnotation>> annotations_naming(QPDF& q, std::string_view pdf, std::string_view key);

// Whether the indirect `object` was written after the first `kept` bytes (by `xref`, q's table); an object
// the table lacks was made after the reading.
bool written_after(const std::map<QPDFObjGen, QPDFXRefEntry>& xref, std::size_t kept, QPDFObjectHandle object);

}  // namespace quorvan::core
