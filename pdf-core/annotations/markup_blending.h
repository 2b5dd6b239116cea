#pragma once
// Graphics states of translucent annotation appearances. PDFium's appearance call gives a translucent
// annotation's stream an ExtGState of its own name, blend mode Normal, that its content cannot name in
// advance; readers draw the stream opaque. The annotations phase marks each translucent annotation it adds
// and draws its appearance under kTranslucentState (annotation_appearance.h); this pass, over the saved
// bytes, gives each marked annotation's normal appearance that state: fill and stroke alpha from the
// annotation's /CA, and for a highlight the Multiply blend, so that the text under it stays as dark as it
// was, as a marker pen leaves it. The marks go.
// Works on saved bytes with qpdf's library; nothing here calls PDFium or takes a lock.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pdf-core/save/pass_warnings.h"
#include "pdf-core/save/qpdf_update.h"

namespace quorvan::core {

// The key the annotations phase marks a translucent annotation with (its value is not read).
inline constexpr std::string_view kTranslucentMark = "QuorvanTranslucent";

// `saved` with the states given; none when no annotation is marked, or when the bytes cannot be read, so
// that the save goes on with the bytes as they are and `warnings` says so. An encrypted file is read with
// `password`.
std::optional<std::string> blend_marked_appearances(std::string_view saved,
                                                    const std::optional<std::string>& password = std::nullopt,
                                                    PassWarnings* warnings = nullptr) noexcept;

// The same written as an update section after `saved` (qpdf_update.h), the bytes before it kept.
std::optional<std::string> blend_marked_appearances_in_update(std::string_view saved,
                                                              const std::optional<std::string>& password = std::nullopt,
                                                              PassWarnings* warnings = nullptr) noexcept;
// The pass as a step of a session over `saved` (qpdf_bytes.h): in an update, for the annotations written
// after its first `kept` bytes; none when none is marked.
std::optional<QpdfStep> blending_step(std::string_view saved, std::optional<std::size_t> kept);

}  // namespace quorvan::core
