#pragma once
// Page objects only PDFium can write (a text retyped in a font whose codes our reading cannot vouch for)
// taken alone from the content PDFium regenerated for the page and put where each stood in the page's content
// as read (content_ops.h, ContentChange::Kind::Regenerate): PDFium's content less every other object's
// painting, the resources it names carried across under names the page's content leaves free. The rest of
// the page keeps its own operators. Nothing here calls PDFium; the saved page is read through qpdf's library.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "pdf-core/editing/content_ops.h"
#include "pdf-core/save/qpdf_bytes.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace quorvan::core {

// One of them: its index among the page's objects as PDFium writes it, and whether its fill and stroke
// colours are the ones read, which PDFium may have written otherwise (a spot or ICC colour in RGB): its
// colour operators then go, and the colours in force where it stands show it.
struct RegeneratedObject {
  std::size_t index = 0;
  bool fill_as_read = true, stroke_as_read = true;
  bool operator==(const RegeneratedObject&) const = default;
};

// The objects of a page as PDFium writes it, and which of them go into the content as read, by the number
// of the marker that stands for each there.
struct RegeneratedObjects {
  std::vector<ContentObject> kinds;
  std::map<std::size_t, RegeneratedObject> objects;
  bool operator==(const RegeneratedObjects&) const = default;
};

// The comment that stands for object `n` in a content until with_regenerated puts PDFium's writing there.
std::string regenerated_marker(std::size_t n);

// `content` with each marker of `regenerated` (on a line of its own) replaced by PDFium's writing of its
// object in `saved`, PDFium's page; the resources that writing names are put into `resources` (the page's
// resources to be), renamed where `content` or `resources` holds the name for something else. Throws when
// the saved content does not draw `regenerated.kinds` in their order, or a marker does not stand once in
// `content`.
std::string with_regenerated(const std::string& content, QPDFPageObjectHelper& saved,
                             const RegeneratedObjects& regenerated, QPDFObjectHandle resources);

}  // namespace quorvan::core
