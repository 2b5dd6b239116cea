#pragma once
// Appearances of filled text fields. PDFium's annotation calls change a field's /V only, so every reader
// (this program's render included) goes on drawing the old value from the widget's appearance stream. This
// pass draws each named field's value, as one line placed by the field's quadding, into a new normal
// appearance of every widget of that field, over the background and inside the border its /MK and /BS
// give (whatever the old one held goes, images of old text included):
// - an ASCII value in the simple font of the form's resources that the field's /DA names;
// - any other value (Cyrillic, say) in a TrueType font embedded as a composite font addressed by glyph,
//   with its widths and a ToUnicode map; the font is also put in the form's /DR and named in the widget's
//   /DA, so that a reader that draws fields anew finds glyphs for the value. The font file is cut to the
//   glyphs of the values (font_subset.h).
// Once every widget of the form shows an appearance of its own, the form's /NeedAppearances goes, so that
// readers show these rather than drawing the fields anew in fonts that may lack the values' letters.
// Works on saved bytes with qpdf's library and HarfBuzz (glyphs and advances); nothing here calls PDFium or
// takes a lock.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pdf-core/save/pass_warnings.h"
#include "pdf-core/save/qpdf_update.h"

namespace quorvan::core {

// Resource name of the embedded font in the appearances and the form's /DR.
inline constexpr std::string_view kFieldFontName = "QuorvanFieldFont";

// `saved` with the appearances of the fields named in `fields` (full names) drawn anew; `font_file` is the
// TrueType font for values the form's font cannot draw. None when no widget changed, or when the bytes
// cannot be read, so that the save goes on with the bytes as they are. An encrypted file is read with
// `password` and stays encrypted.
std::optional<std::string> draw_text_fields(std::string_view saved, std::span<const std::string> fields,
                                            std::span<const std::uint8_t> font_file,
                                            const std::optional<std::string>& password = std::nullopt,
                                            PassWarnings* warnings = nullptr) noexcept;

// The same drawn into an update section appended to `saved` (qpdf_update.h), so that the bytes before it,
// signed ones among them, stay as they are: the new appearances, the embedded font and the widgets' and
// the form's new revisions, encrypted as the file is. None also when a widget is not an object of its own.
std::optional<std::string> draw_text_fields_in_update(std::string_view saved, std::span<const std::string> fields,
                                                      std::span<const std::uint8_t> font_file,
                                                      const std::optional<std::string>& password = std::nullopt,
                                                      PassWarnings* warnings = nullptr) noexcept;
// The same as a step of a session (qpdf_bytes.h); `fields` and `font_file` must outlive it.
QpdfStep text_fields_step(std::span<const std::string> fields, std::span<const std::uint8_t> font_file);

}  // namespace quorvan::core
