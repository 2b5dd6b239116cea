#pragma once
// The text and font commands: new text and retyped text in a font file the page sends along, the fonts
// of a document and their characters, the installed fonts, reading one font file, and the character
// check of a font file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/desktop/host/answer.h"
#include "apps/desktop/host/app_state.h"
#include "apps/desktop/host/args.h"
#include "apps/desktop/host/command_args.h"
#include "apps/desktop/host/reply.h"
#include "pdf-core/fonts/document_fonts.h"
#include "pdf-core/fonts/font_scan.h"

namespace quorvan::host {

// The answer of load_font: the font's display name and the whole file.
struct LoadedFont {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The largest font file load_font reads (the page receives it as a JSON array of numbers).
inline constexpr std::uint64_t kFontFileLimit = std::uint64_t{64} << 20;
inline constexpr const char* kUnnamedFontText = "Шрифт";
inline constexpr const char* kNotFontFileText = "это не файл шрифта: {}";
inline constexpr const char* kFontFileTooLargeText = "файл шрифта слишком велик: {}";
inline constexpr const char* kInvalidFontPathText = "path contains invalid UTF-8 characters";

Reply<std::uint32_t> add_text(AppState& s, const AddTextArgs& a);
Reply<std::uint32_t> retype_text(AppState& s, const RetypeTextArgs& a);
Reply<std::vector<core::DocumentFont>> document_fonts(AppState& s, const DocumentFontsArgs& a);
Reply<core::FontRepertoire> font_repertoire(AppState& s, const DocumentFontsArgs& a);
Reply<LoadedFont> load_font(AppState& s, const PathArgs& a);
Reply<std::string> missing_glyphs(AppState& s, const MissingGlyphsArgs& a);

// The installed fonts, or the plain-text refusal when a path is not valid UTF-8; a dispatcher row.
Answer list_system_fonts(AppState& s, const Args& args);
Answer system_fonts_answer(const std::vector<core::FontEntry>& fonts);

// The family name of the file's first face, or the file's stem ("Шрифт" when the path names no file).
std::string font_display_name(std::span<const std::uint8_t> file, const std::filesystem::path& path);

}  // namespace quorvan::host

template <>
struct quorvan::json::Fields<quorvan::host::LoadedFont> {
  using T = quorvan::host::LoadedFont;
  static constexpr auto list = std::make_tuple(field("name", &T::name), field("bytes", &T::bytes));
};
