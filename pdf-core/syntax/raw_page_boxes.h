#pragma once
// What decides each page's size and turn, read from a file's own bytes in one walk of its page tree: the
// media box, crop box and /Rotate each page has or inherits. The open's summary asks PDFium for the size of
// one page of each kind instead of reading every page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::core::raw {

class RawObjects;  // raw_objects.h

struct PageBoxes {
  // The value's text as written (a copy: a page's text may lie in an inflated object stream); empty when
  // neither the page nor a parent has one.
  std::string media, crop;
  std::int32_t rotate = 0;  // the /Rotate the page has or inherits; 0 without one
  bool operator==(const PageBoxes&) const = default;
};

// /Rotate values past this are left to PDFium's own reading.
inline constexpr std::int32_t kMaxRawRotate = 1000000;

// The pages in order; none when the bytes are not a page tree that PDFium reads the same way: a damaged or
// encrypted file, a node whose /Count is not its pages or whose /Parent is not the node above it, a page with
// /Kids, an entry written twice or with an escaped name, a box or /Rotate that is a reference or null, a
// /Rotate that is no plain integer.
std::optional<std::vector<PageBoxes>> page_boxes(std::string_view pdf);
// The same from a reading of the file's objects, which goes on with what the walk reads.
std::optional<std::vector<PageBoxes>> page_boxes(RawObjects& src);

// The quarter turns PDFium gives a /Rotate value: whole quarters, the rest dropped toward zero, 0..3.
int quarters_of_rotate(std::int32_t rotate);

}  // namespace quorvan::core::raw
