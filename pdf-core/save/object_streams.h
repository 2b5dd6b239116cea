#pragma once
// Packing a complete saved file into object streams with a compressed cross-reference stream.
//
// PDFium's full save writes every object plain, with a classic cross-reference table, which doubles the
// size of a file that came with object streams. Hand-written because the library road does not pay: qpdf's
// rewrite of the saved 2415-page manual (QPDFWriter with generated object streams) costs about 10 s of CPU,
// three times PDFium's own save and seven times `mutool merge`; this pass costs a fraction of the save.

#include <optional>
#include <string>
#include <string_view>

namespace quorvan::core {

// `pdf`: a whole file as PDFium's full save writes it (one classic table, no /Prev, no /XRefStm). Every
// object of generation 0 that is not a stream goes into object streams, streams are copied as they are,
// and the table becomes a compressed cross-reference stream carrying the trailer's entries. None (the
// bytes are to be kept as they are) for a header below PDF 1.5, an encrypted file, or any layout this pass
// does not recognise; it never returns a partly packed file.
std::optional<std::string> pack_object_streams(std::string_view pdf);

}  // namespace quorvan::core
