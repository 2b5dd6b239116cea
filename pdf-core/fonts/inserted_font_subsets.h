#pragma once
// The fonts that text insertion embedded whole (text_insertion.h), cut at the save to the glyphs the
// written document shows in them. PDFium embeds the whole font file with widths and a ToUnicode map for
// every character of the font, once for every font it loads and every import of the pages; this pass
// finds those fonts in the saved bytes by their file's digest, gathers the glyphs that the pages, form
// XObjects and patterns show in them, cuts the file to those glyphs (numbers kept: the fonts address
// glyphs by number), embeds it by the kind of its outlines (PDFium writes CFF outlines as TrueType;
// font_program.h), keeps /W and ToUnicode for those glyphs alone, names the font as a subset, and leaves one
// font object per file, the others' uses pointed at it.
//
// Done on the saved bytes rather than at the insertion because a live edit may retype an inserted text
// later: only the written content tells which glyphs are shown. A font that the form's /DR also holds is
// left whole (a reader may draw any field value with it). Works with qpdf's library; no PDFium, no lock.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "pdf-core/save/pass_warnings.h"
#include "pdf-core/save/qpdf_bytes.h"

namespace quorvan::core {

// `saved` with the fonts whose embedded file has one of the digests (font_file_digest) cut as above;
// none when no such font was found, or the bytes cannot be read, so that the save goes on with the bytes as
// they are. An encrypted file is read with `password` and stays encrypted.
std::optional<std::string> subset_inserted_fonts(std::string_view saved, const std::set<std::string>& digests,
                                                 const std::optional<std::string>& password = std::nullopt,
                                                 PassWarnings* warnings = nullptr) noexcept;
// The pass as a step of a whole file's session (qpdf_bytes.h).
QpdfStep inserted_fonts_step(std::set<std::string> digests);

}  // namespace quorvan::core
