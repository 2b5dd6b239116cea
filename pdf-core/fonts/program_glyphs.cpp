/*
 * Keeps one font program open as a FreeType face and looks its glyphs up there. Lookups by code or
 * character first select a charmap on the face, and the advance and outline checks load into its
 * one glyph slot. Even the const methods therefore change shared state, so one object must not be
 * used from two threads at once. No method may count on a charmap that another one left selected.
 */
#include "pdf-core/fonts/program_glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace quorvan::core {

struct ProgramGlyphs::Impl {
  std::string program;  // FreeType reads the face from it in place
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face goes before its library, since FT_Done_FreeType also frees the faces still open in
  // it. The null checks cover an open() that failed midway.
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

ProgramGlyphs::ProgramGlyphs(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ProgramGlyphs::~ProgramGlyphs() = default;

std::unique_ptr<ProgramGlyphs> ProgramGlyphs::open(std::string program) {
  auto impl = std::make_unique<Impl>();
  impl->program = std::move(program);
  // A library of its own: faces are not to be shared between threads.
  if (FT_Init_FreeType(&impl->library) != 0) return nullptr;
  if (FT_New_Memory_Face(impl->library, reinterpret_cast<const FT_Byte*>(impl->program.data()),
                         static_cast<FT_Long>(impl->program.size()), 0, &impl->face) != 0) {
    impl->face = nullptr;
    return nullptr;
  }
  return std::unique_ptr<ProgramGlyphs>(new ProgramGlyphs(std::move(impl)));
}

unsigned ProgramGlyphs::glyph_of_code(unsigned code, char32_t code_point) const {
  FT_Face face = impl_->face;
  // Maps are tried in the font's own order, and the first that yields a glyph wins.
  for (int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap map = face->charmaps[i];
    const bool own = map->encoding == FT_ENCODING_ADOBE_CUSTOM || map->encoding == FT_ENCODING_ADOBE_STANDARD ||
                     map->encoding == FT_ENCODING_MS_SYMBOL || map->encoding == FT_ENCODING_APPLE_ROMAN;
    if (!own || FT_Set_Charmap(face, map) != 0) continue;
    // A symbol map may hold the codes at 0xF000 up.
    unsigned g = FT_Get_Char_Index(face, code);
    // Code 0x41 is looked up as 0x41, then as 0xF041.
    if (g == 0 && map->encoding == FT_ENCODING_MS_SYMBOL) g = FT_Get_Char_Index(face, 0xF000 + code);
    if (g != 0) return g;
  }
  return glyph_of_character(code_point);
}

unsigned ProgramGlyphs::glyph_of_character(char32_t code_point) const {
  if (FT_Select_Charmap(impl_->face, FT_ENCODING_UNICODE) != 0) return 0;
  return FT_Get_Char_Index(impl_->face, code_point);
}

unsigned ProgramGlyphs::glyph_named(const std::string& name) const {
  if (!FT_HAS_GLYPH_NAMES(impl_->face)) return 0;
  std::string n = name;
  return FT_Get_Name_Index(impl_->face, n.data());
}

std::optional<char32_t> ProgramGlyphs::character_of(unsigned glyph) const {
  if (!characters_) {
    // Set even when the face has no Unicode map, so later calls do not try the walk again.
    characters_.emplace();
    FT_Face face = impl_->face;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
      FT_UInt g = 0;
      for (FT_ULong c = FT_Get_First_Char(face, &g); g != 0; c = FT_Get_Next_Char(face, c, &g)) {
        auto [it, fresh] = characters_->emplace(g, static_cast<char32_t>(c));
        // A second character empties the entry but leaves it in place, so a third cannot fill it
        // again.
        if (!fresh) it->second.reset();
      }
    }
  }
  auto it = characters_->find(glyph);
  return it != characters_->end() ? it->second : std::nullopt;
}

std::optional<double> ProgramGlyphs::advance(unsigned glyph) const {
  FT_Face face = impl_->face;
  if (glyph >= static_cast<unsigned>(face->num_glyphs) || face->units_per_EM == 0) return std::nullopt;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return std::nullopt;
  // Unscaled metrics are in font units: 1024 at 2048 units per em gives 500.
  return 1000.0 * static_cast<double>(face->glyph->metrics.horiAdvance) / face->units_per_EM;
}

bool ProgramGlyphs::draws(unsigned glyph, bool blank) const {
  FT_Face face = impl_->face;
  // Glyph 0 is the missing-glyph shape, so it does not count as drawing the character.
  if (glyph == 0 || glyph >= static_cast<unsigned>(face->num_glyphs)) return false;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  return blank || face->glyph->outline.n_points > 0;
}

}  // namespace quorvan::core
