#pragma once
// The page labels of a copy that keeps some pages of one source in their order: the copy holds the
// source's /PageLabels as they were, which number its pages as if none had gone. Each kept page gets the
// label it had (catalog_joins.h).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf-core/save/pass_warnings.h"
#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/syntax/raw_objects.h"

namespace quorvan::core {

// `written` with an update section giving its pages the labels pages `kept` (0-based, increasing) had in
// `source`; an encrypted file is read with `password`. None when the source has no labels or the copy's
// already read so; when qpdf cannot read either, `warnings` says so.
std::optional<std::string> with_kept_labels(std::string_view written, std::string_view source,
                                            std::span<const std::uint32_t> kept,
                                            const std::optional<std::string>& password,
                                            PassWarnings* warnings = nullptr) noexcept;
// The pass as a step of a session (qpdf_bytes.h); `source` must outlive it.
QpdfStep kept_labels_step(std::string_view source, std::vector<std::uint32_t> kept,
                          const std::optional<std::string>& password);

// The same labels for a copy written from the unencrypted `source`'s bytes (kept_pages_copy.h): the text of
// the catalog's new /PageLabels, a direct dictionary; empty when the kept pages need none and the entry goes.
// None when the source has no labels or they read so already; qpdf's text when it cannot read the source.
// The labels are read from the bytes (raw_page_labels.h), through `src` when the copy has read them so, and
// by qpdf where they do not read plainly there.
std::expected<std::optional<std::string>, std::string> kept_labels_entry(std::string_view source,
                                                                         std::span<const std::uint32_t> kept) noexcept;
std::expected<std::optional<std::string>, std::string> kept_labels_entry(raw::RawObjects& src,
                                                                         std::span<const std::uint32_t> kept) noexcept;

}  // namespace quorvan::core
