#pragma once
// Signatures whose field hangs only off a page's annotations, missing from /AcroForm /Fields (poppler's
// pdfsig signs so into a file that already has a form). PDFium counts only the form's fields, so such a
// file would be taken for unsigned.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf-core/reading/signatures.h"

namespace quorvan::core {

// The signed signature fields among the pages' widget annotations, each signature once, in page and
// /Annots order: a widget whose field (itself or a /Parent) is of type /Sig with a value that holds a
// /ByteRange. Read with qpdf; takes no PDFium lock. A file that cannot be read has none.
std::vector<SignatureInfo> widget_signatures_in_bytes(std::string_view bytes,
                                                      const std::optional<std::string>& password);

}  // namespace quorvan::core
