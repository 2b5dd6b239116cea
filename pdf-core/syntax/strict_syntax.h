#pragma once
// PDF's object syntax read strictly, over the shared token scanner (raw_pdf.h): one value whole, with every
// dictionary of name keys each with its value, every array and string closed, every number and keyword one
// PDF knows. For the judge of written files (strict_reading.h), which must repair nothing.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvan::core::strict {

// Called with the object number and generation of every reference "n g R" read.
using ReferenceSink = std::function<void(std::uint32_t number, std::uint32_t generation)>;

// The end of the one value that starts at or after `p` in `s`; the first fault as a short English text when
// the text there is not one whole value.
std::expected<std::size_t, std::string> value_end(std::string_view s, std::size_t p, const ReferenceSink& found);

// The end of `keyword` ("endobj", "stream") when it is the next token at or after `p`; none otherwise.
std::optional<std::size_t> keyword_end(std::string_view s, std::size_t p, std::string_view keyword);

}  // namespace quorvan::core::strict
