#pragma once
// Turning a picture into a signature image: a transparent background cut to its visible content.
//
// A picture with usable transparency is only cut out; a photograph or scan of ink on paper goes to
// the ink extraction (paper brightness estimate, Sauvola local threshold, soft edge, speck removal,
// crop with margin, one dark-blue ink colour). Pure computation: no lock, no state. Single
// precision unless noted; the results are bit-exact across builds (no contraction, no fast-math).

#include <cstdint>
#include <span>

#include "pdf-core/core_error.h"
#include "pdf-core/editing/signature_image.h"

namespace quorvan::host {

inline constexpr const char* kEmptySignatureText = "пустое изображение подписи";
inline constexpr const char* kShortSignatureBufferText = "буфер изображения короче заявленного размера";
inline constexpr const char* kNoTransparentBackgroundText = "в этом файле нет прозрачного фона";
inline constexpr const char* kFullyTransparentText = "изображение полностью прозрачное: подписи в нём нет";
inline constexpr const char* kNoInkText = "на снимке не найдено чернил: слишком светлый, пустой или не в фокусе";

// The ink colour of extracted signatures.
inline constexpr std::uint8_t kInkR = 16, kInkG = 24, kInkB = 48;

// The whole pipeline: size checks, cut-out, and the ink extraction when the cut-out refuses a
// picture that has some alpha above 8. Only the first width x height pixels are read.
core::Result<core::SignatureImage> process_signature_image(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                           std::uint32_t height);

// Both expect at least width x height x 4 bytes (process_signature_image checks it).
core::Result<core::SignatureImage> cut_out_transparent(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                       std::uint32_t height);
core::Result<core::SignatureImage> extract_ink(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                               std::uint32_t height);

// Nearest integer, halves away from zero, saturating at 0 and at the largest value.
std::uint32_t nearest_u32(float v);

}  // namespace quorvan::host
