#pragma once
// The review reply of review_marks.h as qpdf objects, for the passes over saved bytes that write one.

#include "pdf-core/save/qpdf_bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvan::core {

// A hidden /Text reply to `comment` (an indirect annotation of `page`) with /StateModel (Review) and
// `state`, dated `when` (a PDF date) and signed by `author` when one is named; made by `made` and appended
// to `annots`.
void append_review_reply(NewObjects& made, QPDFObjectHandle page, QPDFObjectHandle annots, QPDFObjectHandle comment,
                         std::string_view state, const std::string& when, const std::optional<std::string>& author);

}  // namespace quorvan::core
