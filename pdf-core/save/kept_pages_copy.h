#pragma once
// A file written anew from its own bytes with only some of its pages: the objects still reachable copied
// as they are (streams and whole object streams untouched, an object stream that held a dropped object
// packed again without it), the page tree nodes above a dropped page written new, and one compressed
// cross-reference stream. The dropped pages and what only they used are left out; a reference to a
// dropped page elsewhere (an outline entry, a link) then reads as null.
//
// Hand-written because the measurement asks for it: PDFium's full save of the 2415-page manual without one
// page inflates and rewrites every object (about 1.5 s with our packer behind it, 2.6 times `mutool
// merge`), qpdf's writer needs 2.4-2.8 s; this pass copies bytes and costs a fraction of either.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pdf-core/syntax/raw_objects.h"

namespace quorvan::core {

// `pdf`: a whole file; `keep`: the 0-based indices of the pages to keep, increasing; `page_count`: the pages
// PDFium counts in it; `page_labels`: the catalog's /PageLabels written as this text, or taken out when it is
// empty (kept_labels.h), instead of an update after the copy. None (take the PDFium road) for a header below
// PDF 1.5, a file without object streams, an encrypted or hybrid file, a damaged or unusual layout, or a page
// tree that does not count `page_count` pages.
std::optional<std::string> copy_keeping_pages(std::string_view pdf, std::span<const std::uint32_t> keep,
                                              std::size_t page_count,
                                              std::optional<std::string_view> page_labels = std::nullopt);
// The same from the file's objects as `src` has read them so far, which the copy goes on reading; `src`
// over an encrypted or hybrid file gives none.
std::optional<std::string> copy_keeping_pages(raw::RawObjects& src, std::span<const std::uint32_t> keep,
                                              std::size_t page_count,
                                              std::optional<std::string_view> page_labels = std::nullopt);

}  // namespace quorvan::core
