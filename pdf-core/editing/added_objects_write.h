#pragma once
// Objects added to a live-edited page (a text box, a picture) written beside the page's own content rather
// than through a content PDFium regenerates whole: the page's own content is wrapped in q/Q so that nothing
// it leaves set reaches further, and a stream after it draws the added objects as PDFium wrote them into the
// saved page, with only those objects' resources taken across under names the page's own do not use.
// Nothing here calls PDFium; the saved file is read through qpdf's library.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdf-core/editing/content_ops.h"
#include "pdf-core/save/qpdf_bytes.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace quorvan::core {

// The objects of a page as PDFium saved it, the added ones last.
struct AddedObjects {
  std::vector<ContentObject> kinds;
  std::size_t first = 0;  // where the added ones begin among them
  bool as_read = false;   // the page's own content has no edit: its own streams are kept as they are
};

// The /Contents of `saved` (PDFium's page, with its resources as PDFium wrote them): the page's own content
// (`content`, or `source`'s streams themselves where `added.as_read`) between a q and a Q stream, then the
// stream that draws the added objects. The resources that stream names are put into `resources`, the page's
// resources to be, a name taken there given another. None when the saved content does not draw
// `added.kinds` in their order, or the added objects cannot be told apart in it. Throws as qpdf does.
// `part`, content PDFium wrote into a saved page whose resources are `saved`, written to go beside another
// content on that page: each resource it names is put into `resources` (the page's resources to be), under
// another name where `resources` or `taken` holds that one for something else, and the part says the new
// names. Throws as qpdf does.
std::string carried_content(const std::string& part, QPDFObjectHandle saved, QPDFObjectHandle resources,
                            const std::set<std::string>& taken);

// The page's content streams joined, as qpdf reads them. Throws as qpdf does.
std::string joined_content(QPDFPageObjectHelper& page);

std::optional<QPDFObjectHandle> contents_with_added(QPDF& out, QPDFPageObjectHelper& saved,
                                                    QPDFPageObjectHelper& source, const std::string& content,
                                                    const AddedObjects& added, QPDFObjectHandle resources);

}  // namespace quorvan::core
