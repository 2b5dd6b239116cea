#pragma once
// A written copy encrypted as its source is. PDFium writes a document it composed anew without encryption,
// so a password-protected file saved after live edits would otherwise come out open to anyone.

#include <optional>
#include <string>
#include <string_view>

#include "pdf-core/save/pass_warnings.h"
#include "pdf-core/save/qpdf_bytes.h"

namespace quorvan::core {

// `written` encrypted with `source`'s method, passwords and permissions (`source` read with `password`), also
// when the newest trailer of `source` leaves out the /Encrypt an older one names; none when `source` is not
// encrypted, `written` already is, or qpdf cannot read or write them (said in `warnings`).
std::optional<std::string> encrypted_like(std::string_view written, std::string_view source,
                                          const std::optional<std::string>& password,
                                          PassWarnings* warnings = nullptr) noexcept;
// The pass as a step of a whole file's session (qpdf_bytes.h): the session's one write encrypts. `source`
// must outlive the step.
QpdfStep source_encryption_step(std::string_view source, const std::optional<std::string>& password);

}  // namespace quorvan::core
