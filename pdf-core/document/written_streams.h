#pragma once
// What the rewriting passes write themselves: one object with its text, an object stream holding given
// objects, and the cross-reference stream that ends a file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "pdf-core/document/raw_xref.h"

namespace quorvan::core::raw {

// Appends object `number` of generation `gen` with its value text, and for a stream its data as stored.
void append_object(std::string& out, std::uint64_t number, std::uint64_t gen, std::string_view value);
void append_object(std::string& out, std::uint64_t number, std::uint64_t gen, std::string_view dict,
                   std::string_view data);

// Appends object `number` as an object stream holding `objects` (number, value text) in their order; false
// when zlib refuses.
bool append_object_stream(std::string& out, std::uint64_t number,
                          std::span<const std::pair<std::uint32_t, std::string_view>> objects);

// Appends, at the end of `out`, the cross-reference stream of `rows` as object `rows.size()` (its own row is
// added), with `trailer` (entries such as "/Root 1 0 R") in its dictionary, then startxref and %%EOF. The
// rows go through the PNG Up predictor, which lets zlib's default level pack them as well as its best.
bool append_xref_stream(std::string& out, std::span<const XrefRow> rows, std::string_view trailer);

}  // namespace quorvan::core::raw
