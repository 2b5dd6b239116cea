#pragma once
// How a composite font embeds the outlines of a font file by their kind: TrueType outlines as a /CIDFontType2
// font over /FontFile2 (the file itself), CFF outlines (an OpenType "OTTO" file) as a /CIDFontType0 font over
// /FontFile3 /Subtype /CIDFontType0C holding the file's bare CFF program, which every reader takes; a CFF
// program written as TrueType is refused or guessed at by readers. Works on qpdf's objects; no PDFium, no lock;
// qpdf reports failures by exceptions, callers catch them.

#include <cstdint>
#include <span>

#include "pdf-core/save/qpdf_bytes.h"

namespace quorvan::core {

// Whether the file (a collection by its first face) draws with CFF outlines: an "OTTO" file or one with a
// "CFF " table and no "glyf" table.
bool has_cff_outlines(std::span<const std::uint8_t> file);

// Puts the outlines of `file` into the font descriptor and the CID font as their kind asks: the program stream
// under /FontFile2 or /FontFile3 (any other program entry dropped), the CID font's /Subtype, and /CIDToGIDMap
// /Identity for TrueType (a CFF font has none: its codes are its glyph numbers). False, with nothing changed,
// when a CFF file's table cannot be found.
bool embed_font_program(NewObjects& made, QPDFObjectHandle cid_font, QPDFObjectHandle descriptor,
                        std::span<const std::uint8_t> file);

}  // namespace quorvan::core
