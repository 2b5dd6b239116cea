#pragma once
// A read-only view of JSON text that builds no tree: a value is the span of its text.
//
// The page's arguments can carry a whole picture as an array of sixteen million numbers; a DOM would
// hold that many nodes. Here the text is validated once (`validate`), and readers then walk spans:
// members of an object, elements of an array, and byte arrays decoded straight into bytes. Scalars
// are small and go through nlohmann::json so that every refusal text matches the other JSON readers.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvan::jv {

enum class Kind { Null, Bool, Number, String, Array, Object };

// Where the large arrays and objects of one validated text end, so that walking past one of them
// (to the next member, the next element) jumps instead of scanning it again.
struct Index {
  std::vector<std::pair<const char*, const char*>> large;  // opening bracket, one past the closing one
  // One past the close of the container opening at `open`; nullptr when it was too small to record.
  const char* end_of(const char* open) const;
};

// One JSON value's text, without surrounding white space. Only made from validated text; spans made
// from an indexed text carry its index, which must outlive them.
struct Span {
  std::string_view text;
  const Index* index = nullptr;
  Kind kind() const;
};

struct Member {
  std::string key;  // unescaped
  Span value;
};

// The whole text is one JSON value (white space around it allowed), nested at most 128 deep, strings
// valid UTF-8. On success the value's span. With `index`, it is filled for the text and the spans
// carry it.
std::optional<Span> validate(std::string_view text, Index* index = nullptr);

// The members of an object in text order (duplicates kept), or the elements of an array.
std::vector<Member> members(Span object);
std::vector<Span> elements(Span array);
// The number of elements of an array, without collecting them.
std::size_t element_count(Span array);

// A small value as nlohmann::json (scalars, short records), or the refusal of a number no double holds
// (what validation lets through: the only way a validated span fails here).
std::expected<nlohmann::json, std::string> checked_json(Span v);
// The same with such a number as a discarded value; never throws on a validated span.
nlohmann::json to_json(Span v);
// What a refusal says came: "integer `5`", "string \"x\"", "sequence", "map", ...
std::string describe(Span v);

// An array of integers 0..255 into bytes; the refusal text names the first element that is not one
// ("invalid type: ..., expected u8", "invalid value: integer `256`, expected u8").
std::expected<std::vector<std::uint8_t>, std::string> decode_bytes(Span v);

}  // namespace quorvan::jv
