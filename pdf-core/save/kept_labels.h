#pragma once
// The page labels of a copy that keeps some pages of one source in their order: the copy holds the
// source's /PageLabels as they were, which number its pages as if none had gone. Each kept page gets the
// label it had (catalog_joins.h).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvan::core {

// `written` with an update section giving its pages the labels pages `kept` (0-based, increasing) had in
// `source`; an encrypted file is read with `password`. None when the source has no labels, the copy's
// already read so, or qpdf cannot read either.
std::optional<std::string> with_kept_labels(std::string_view written, std::string_view source,
                                            std::span<const std::uint32_t> kept,
                                            const std::optional<std::string>& password) noexcept;

}  // namespace quorvan::core
