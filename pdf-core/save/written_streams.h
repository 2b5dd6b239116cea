#pragma once
// What the rewriting passes write themselves: one object with its text, an object stream holding given
// objects, and the cross-reference stream that ends a file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf-core/syntax/raw_xref.h"

namespace quorvan::core::raw {

// Appends object `number` of generation `gen` with its value text, and for a stream its data as stored.
void append_object(std::string& out, std::uint64_t number, std::uint64_t gen, std::string_view value);
void append_object(std::string& out, std::uint64_t number, std::uint64_t gen, std::string_view dict,
                   std::string_view data);

// Whether a copied stream's dictionary can go as it is: its /Length a direct integer, the size of its data.
// A length stored in another object is not carried, which the copy may not write.
bool states_length(std::string_view dict, std::size_t size);
// `dict` with its /Length set to `size`, directly; none when it is no dictionary.
std::optional<std::string> with_length(std::string_view dict, std::size_t size);

// Appends object `number` as an object stream holding `objects` (number, value text) in their order; false
// when zlib refuses.
bool append_object_stream(std::string& out, std::uint64_t number,
                          std::span<const std::pair<std::uint32_t, std::string_view>> objects);

// One object stream to append: its number and the objects it holds, in their order.
struct ObjectStreamChunk {
  std::uint64_t number = 0;
  std::span<const std::pair<std::uint32_t, std::string_view>> objects;
};
// Appends each chunk as append_object_stream does, in their order, packed on a few threads at once, and the
// offset in `out` of each after `offsets`; false when zlib refuses one (`out` then holds some of them).
bool append_object_streams(std::string& out, std::span<const ObjectStreamChunk> chunks,
                           std::vector<std::uint64_t>& offsets);

// Appends, at the end of `out`, the cross-reference stream of `rows` (each number once, in any order) as the
// object after the highest of them (its own row is added, and object 0's free row), with `trailer`
// (entries such as "/Root 1 0 R") in its dictionary, then startxref and %%EOF. It holds the rows given:
// numbers far apart go in subsections of their own, short gaps as free rows. The rows go through the PNG
// Up predictor, which lets zlib's default level pack them as well as its best.
bool append_xref_stream(std::string& out, NumberedRows rows, std::string_view trailer);

}  // namespace quorvan::core::raw
