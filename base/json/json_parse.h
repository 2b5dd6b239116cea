#pragma once
// JSON text into nlohmann::json, as nlohmann's own parser builds it, except that a number beyond the
// range of a double is refused by name (`json::number_out_of_range`) rather than failing like bad syntax.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvan::json {

struct ParseFailure {
  std::size_t byte = 0;      // where the parser stopped
  std::string out_of_range;  // the refusal of a number too large for a double; empty for bad syntax
};

// A repeated key keeps its last value.
std::expected<nlohmann::json, ParseFailure> parse_text(std::string_view text);

}  // namespace quorvan::json
