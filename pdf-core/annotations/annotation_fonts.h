#pragma once
// Fonts behind the default appearances of text annotations. PDFium writes an annotation's /DA as it is given
// and puts no font behind the name, so a reader that draws the text anew from it (to edit it, or having no
// appearance of its own for it) finds none and draws the text blank or in a substitute. This pass, for every
// annotation other than a form widget:
// - text of other than Latin-1 letters (Cyrillic, say) whose /DA names a font the form's resources
//   (/AcroForm /DR /Font) lack or a standard font there (Latin only) goes to `font_file`, embedded once as a
//   composite font (embedded_font.h) under kAnnotationFontName, which its /DA then names; the font is made
//   anew for the text of every annotation that names it, so that earlier text keeps its characters;
// - any other /DA naming a font the form's resources lack gets the standard Helvetica (WinAnsi) under the
//   name it gives.
// The form dictionary and its /DR are made when missing; an existing form keeps its fields, /DR entries and
// /NeedAppearances. Works on saved bytes with qpdf's library; nothing here calls PDFium or takes a lock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pdf-core/save/pass_warnings.h"
#include "pdf-core/save/qpdf_update.h"

namespace quorvan::core {

// Resource name of the embedded font in the form's /DR.
inline constexpr std::string_view kAnnotationFontName = "QuorvanNoteFont";

// `saved` with the fonts given; none when no annotation lacked one, or when the bytes cannot be read, so
// that the save goes on with the bytes as they are. An encrypted file is read with `password` and stays
// encrypted.
std::optional<std::string> give_annotation_fonts(std::string_view saved, std::span<const std::uint8_t> font_file,
                                                 const std::optional<std::string>& password = std::nullopt,
                                                 PassWarnings* warnings = nullptr) noexcept;

// The same for the annotations of an update written after the first `kept` bytes of `saved` (a signed
// file's, left as they are): the fonts and the changed objects go into an update section of their own,
// encrypted as the file is.
std::optional<std::string> give_annotation_fonts_in_update(std::string_view saved, std::size_t kept,
                                                           std::span<const std::uint8_t> font_file,
                                                           const std::optional<std::string>& password = std::nullopt,
                                                           PassWarnings* warnings = nullptr) noexcept;
// The pass as a step of a session (qpdf_bytes.h); in an update, over bytes whose first `kept` stay as they
// are. It names what it changed, so that a whole file may take it as an update (QpdfStep::appendable).
// `saved`, when given for a whole file, are the bytes the session reads or packs (updated_annotations.h,
// annotations_naming): the annotations are found in them rather than by walking every page. `font_file` and
// `saved` must outlive the step.
QpdfStep annotation_fonts_step(std::optional<std::size_t> kept, std::span<const std::uint8_t> font_file,
                               std::string_view saved = {});

}  // namespace quorvan::core
