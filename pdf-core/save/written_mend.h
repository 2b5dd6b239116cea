#pragma once
// A check of a written file against what it was saved from. PDFium saves a document it had to repair (a
// damaged source, read by rebuilding its cross-reference table) with the version it found, %PDF-1.0 when
// the header was not part of what it rebuilt, and with a trailer that names an /Info object it did not
// write. The written copy then is worse than its source. This pass, with qpdf's library, gives such a copy
// its source's version back and the source's information dictionary (or none), and writes it afresh.
// Nothing here calls PDFium or takes a lock.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pdf-core/save/pass_warnings.h"
#include "pdf-core/save/qpdf_bytes.h"

namespace quorvan::core {

// The version a file's header names ("1.7", "2.0"), empty when its first kilobyte has none.
std::string header_version(std::string_view head);

// `written` mended as above, or none when it needs nothing (or cannot be read: an encrypted copy, say, which
// `warnings` then names). `wanted_version`: the highest version of its sources; `info_source`: the bytes of
// the one source whose information dictionary the copy should carry, empty when there is none.
std::optional<std::string> mend_written_copy(std::string_view written, const std::string& wanted_version,
                                             const std::function<std::string_view()>& info_source,
                                             PassWarnings* warnings = nullptr) noexcept;
// The pass as a step of a whole file's session (qpdf_bytes.h) over `written`, which must outlive it, as
// must `info_source`.
QpdfStep written_mend_step(std::string_view written, std::string wanted_version,
                           std::function<std::string_view()> info_source);

}  // namespace quorvan::core
