/*
 * Implements the page's text and font commands as thin wrappers over the engine. Commands on an
 * open document go through with_document, and the two that write text also hold the PDFium lock by
 * way of with_pdfium. load_font and missing_glyphs ignore the application state and work only on
 * their arguments. Errors from paths, file reading and the engine all leave through failure, so a
 * caller sees one kind of reply.
 */
#include "apps/desktop/host/text_commands.h"

#include <cerrno>
#include <cstring>

#include "apps/desktop/host/file_store.h"
#include "base/io/positional_file.h"
#include "base/text/text_format.h"
#include "base/text/unicode.h"
#include "pdf-core/editing/text_insertion.h"
#include "pdf-core/fonts/font_file.h"

namespace quorvan::host {
namespace {

namespace fs = std::filesystem;

// The engine's text insertion under `registry`, then PDFIUM_LOCK.
template <class Work>
Reply<std::uint32_t> with_pdfium(AppState& s, std::uint32_t id, Work work) {
  return with_document(s, id, [&](core::OwnedDocument& doc) -> Reply<std::uint32_t> {
    // Taken inside the with_document callback and held until it returns, so it covers the whole of
    // `work`, which receives it as an argument.
    core::pdf::PdfiumLock lock;
    auto index = work(doc, lock);
    if (!index) return failure(index.error());
    return *index;
  });
}

core::FontFileRef font_ref(const FontInput& f) { return {f.name, f.bytes.data}; }

// TrueType, OpenType (CFF outlines), Apple TrueType and collections.
bool has_font_signature(std::span<const std::uint8_t> file) {
  // The comparisons below read four bytes, so a shorter file has to be turned away first.
  if (file.size() < 4) return false;
  // The first tag begins with a zero byte, so the tags are compared by memcmp over four bytes; a C
  // string comparison would stop at once.
  static constexpr const char* kTags[] = {"\x00\x01\x00\x00", "OTTO", "true", "ttcf"};
  for (const char* tag : kTags) {
    if (std::memcmp(file.data(), tag, 4) == 0) return true;
  }
  return false;
}

}  // namespace

Reply<std::uint32_t> add_text(AppState& s, const AddTextArgs& a) {
  return with_pdfium(s, a.doc_id, [&](core::OwnedDocument& doc, const core::pdf::PdfiumLock& lock) {
    const core::NewText text{a.text, font_ref(a.font), a.size_pt, a.x, a.y, a.color, a.turn_deg.value_or(0)};
    return core::insert_text_object(doc, a.page_index, text, lock);
  });
}

Reply<std::uint32_t> retype_text(AppState& s, const RetypeTextArgs& a) {
  return with_pdfium(s, a.doc_id, [&](core::OwnedDocument& doc, const core::pdf::PdfiumLock& lock) {
    return core::retype_text_object(doc, a.page_index, a.object, a.text, font_ref(a.font), lock);
  });
}

Reply<std::vector<core::DocumentFont>> document_fonts(AppState& s, const DocumentFontsArgs& a) {
  return with_document(s, a.doc_id, [&](core::OwnedDocument& doc) -> Reply<std::vector<core::DocumentFont>> {
    return core::document_fonts_of(doc, a.max_pages);
  });
}

Reply<core::FontRepertoire> font_repertoire(AppState& s, const DocumentFontsArgs& a) {
  return with_document(s, a.doc_id, [&](core::OwnedDocument& doc) -> Reply<core::FontRepertoire> {
    return core::font_repertoire_of(doc, a.max_pages);
  });
}

std::string font_display_name(std::span<const std::uint8_t> file, const fs::path& path) {
  if (auto table = core::find_font_table(file, "name")) {
    // subspan checks no bounds: the table's offset and length must lie inside the file. Without a
    // table or a readable name, the path decides: "/fonts/Foo.ttf" gives "Foo".
    if (auto name = core::font_family_name(file.subspan(table->offset, table->length))) return *name;
  }
  if (!path.has_filename()) return kUnnamedFontText;
  return base::to_display_text(path.filename().stem().string());
}

Reply<LoadedFont> load_font(AppState&, const PathArgs& a) {
  const std::string& shown = a.path;
  auto checked = system_path(a.path);
  if (!checked) return failure(checked.error());
  const fs::path& path = *checked;
  // Only a regular file is read: a FIFO or a device could block or never end.
  auto reader = base::PositionalFile::open(path);
  if (!reader) return failure(core::CoreError::io(std::move(reader.error())));
  if (reader->size() == 0) return failure(core::CoreError::malformed(base::fill("файл шрифта пуст: {}", shown)));
  // Checked before read_all, so an oversized file is never loaded into memory. The limit is 64 <<
  // 20 = 67108864 bytes, and a file of exactly that size still passes.
  if (reader->size() > kFontFileLimit) {
    return failure(core::CoreError::malformed(base::fill(kFontFileTooLargeText, shown)));
  }
  auto bytes = reader->read_all();
  if (!bytes) return failure(core::CoreError::io(std::move(bytes.error())));
  // Nothing but a font file goes back to the page.
  if (!has_font_signature(*bytes)) return failure(core::CoreError::malformed(base::fill(kNotFontFileText, shown)));
  // The name is read from the bytes, so it must be taken before they are moved into the reply.
  std::string name = font_display_name(*bytes, path);
  return LoadedFont{std::move(name), std::move(*bytes)};
}

Reply<std::string> missing_glyphs(AppState&, const MissingGlyphsArgs& a) {
  auto missing = core::missing_glyphs_in_font(a.font.data, a.text);
  if (!missing) return failure(missing.error());
  return std::move(*missing);
}

Answer system_fonts_answer(const std::vector<core::FontEntry>& fonts) {
  for (const auto& f : fonts) {
    // A single bad path refuses the whole list, before any JSON is written.
    if (!base::is_valid_utf8(f.path)) return Answer::refusal(kInvalidFontPathText);
  }
  return Answer::json(json::to_text(fonts));
}

Answer list_system_fonts(AppState&, const Args&) { return system_fonts_answer(core::collect_system_fonts()); }

}  // namespace quorvan::host
