#pragma once
// The fonts that the text of a document's first pages uses: their names with the embedded flag, and
// the characters written with each (the repertoire).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/json/json_write.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::core {

struct DocumentFont {
  // The base font name as PDFium reports it: the dictionary's, subset tag included, except that PDFium
  // names some embedded fonts as their program does (mostly without the tag).
  std::string name;
  bool embedded = false;
};

// Font name (subset tag removed; Type3 text under the empty name) to the distinct characters used
// with it in ascending code point order; names in byte order.
struct FontRepertoire {
  std::map<std::string, std::string> chars;
};
// A JSON object with one member per font.
void write_json(json::Writer& w, const FontRepertoire& r);

// Both look at the first min(page count, max_pages) pages, each loaded for the call and closed after
// it (the page cache is left alone; a page that does not load is passed over), and at the text objects
// placed directly on each page. Both take PDFIUM_LOCK themselves and cannot fail.

// Distinct non-empty names, sorted by bytes; the first occurrence's embedded flag stays.
std::vector<DocumentFont> document_fonts_of(OwnedDocument& doc, std::uint32_t max_pages);
// Control characters (U+0000..U+001F, U+007F) are not collected; the space is.
FontRepertoire font_repertoire_of(OwnedDocument& doc, std::uint32_t max_pages);

}  // namespace quorvan::core

template <>
struct quorvan::json::Fields<quorvan::core::DocumentFont> {
  using T = quorvan::core::DocumentFont;
  static constexpr auto list = std::make_tuple(field("name", &T::name), field("embedded", &T::embedded));
};
