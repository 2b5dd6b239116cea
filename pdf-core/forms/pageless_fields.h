#pragma once
// Form fields left without a page. Pages dropped from a form keep their widgets in /AcroForm /Fields, and
// with them the values typed into them: this pass takes away every widget that no page's /Annots holds,
// and every field left with no widget and no kept child, so that the file carries no field of a page it
// no longer has. Works on saved bytes with qpdf's library; nothing here calls PDFium or takes a lock.

#include <optional>
#include <string>
#include <string_view>

#include "pdf-core/save/pass_warnings.h"
#include "pdf-core/save/qpdf_bytes.h"

namespace quorvan::core {

// `saved` without its pageless fields; none when every field has a page or the bytes cannot be read, so
// that the save goes on with the bytes as they are. An encrypted file is read with `password` and stays
// encrypted.
std::optional<std::string> without_pageless_fields(std::string_view saved,
                                                   const std::optional<std::string>& password = std::nullopt,
                                                   PassWarnings* warnings = nullptr) noexcept;
// The same as a step of a session (qpdf_bytes.h).
QpdfStep pageless_fields_step();

}  // namespace quorvan::core
