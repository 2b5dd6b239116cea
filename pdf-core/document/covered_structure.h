#pragma once
// The structure tree's texts for content a redaction cover took away. A cover removes or cuts the covered
// content of a page (redaction.h), but a tagged document also keeps alternate and actual text for that
// content in its structure elements (/Alt, /ActualText, /E), which text extraction and screen readers read
// in place of the content. This pass, over saved bytes with qpdf's library:
// - takes /Alt, /ActualText and /E from every structure element that owns (itself or through its kids)
//   marked content a cover reached, as their text speaks for the covered part too; the elements stay;
// - takes the marked content that is gone from the elements' /K and from the page's entry of the parent
//   tree, and the same for object references to annotations that went with the cover;
// Marked content inside form objects (/Stm) is left alone. Nothing here calls PDFium or takes a lock.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf-core/save/pass_warnings.h"
#include "pdf-core/save/qpdf_bytes.h"

namespace quorvan::core {

// The marked content of one page (its MCIDs) that covers reached.
struct CoveredMarks {
  std::uint32_t page = 0;
  std::vector<int> reached;  // content the covers cut or removed
  std::vector<int> gone;     // of those, what no content of the page carries any more
};

// `saved` with the structure tree cleared as above; none when the document has no structure tree or nothing
// in it changed, or when the bytes cannot be read, so that the save goes on with the bytes as they are. An
// encrypted file is read with `password` and stays encrypted.
std::optional<std::string> clear_covered_structure(std::string_view saved, std::span<const CoveredMarks> pages,
                                                   const std::optional<std::string>& password = std::nullopt,
                                                   PassWarnings* warnings = nullptr) noexcept;
// The same as a step of a session (qpdf_bytes.h); `pages` must outlive it.
QpdfStep covered_structure_step(std::span<const CoveredMarks> pages);

}  // namespace quorvan::core
