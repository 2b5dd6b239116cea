#pragma once
// Gives back the process's pages under bytes the program carries in its own file (a library or module kept
// in .rodata) once they have been copied out: the window's process kept 12 MB of such pages resident after
// start, measured after paging through a long file. The bytes stay readable; a later read faults them in
// again from the file.

#include <cstdint>
#include <span>

namespace quorvan::base {

// Only the whole pages inside `bytes`, and only when `bytes` lie in a read-only segment of a loaded program or
// library (where the kernel can read them back from the file): bytes anywhere else, and what shares a page with
// their ends, are kept as they are. Whether any page went.
bool drop_resident_pages(std::span<const std::uint8_t> bytes);

}  // namespace quorvan::base
