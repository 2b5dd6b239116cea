#pragma once
// A file's cross-reference chain read without recovery, for the judge of written files (strict_reading.h):
// every section from the last startxref back through /Prev, a hybrid table's /XRefStm stream with it, each
// found exactly at its offset and its dictionary whole; the newest row of each object wins.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "pdf-core/syntax/raw_xref.h"

namespace quorvan::core::strict {

// The rows in use by object number (below /Size of the newest section) and the newest trailer,
// `hybrid_or_encrypted` set for an /Encrypt entry or an /XRefStm; what is wrong, as a short English text, when
// a section is not there or not whole. `startxref` is the offset the last startxref names; it lies before `end`, where
// that keyword stands.
std::expected<raw::RawXref, std::string> read_chain(std::string_view pdf, std::uint64_t startxref, std::size_t end);

}  // namespace quorvan::core::strict
