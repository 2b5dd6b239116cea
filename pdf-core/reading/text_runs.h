#pragma once
// The text layer of a page: its text cut into runs (one per text rectangle PDFium gives), and the
// replacement of control characters by what their glyphs look like (text_runs_layer.h).

#include <cstdint>
#include <string>
#include <vector>

#include "base/json/json_write.h"
#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::core {

// One rectangle of a page's text, in points relative to the page's visible origin, unrotated page space.
struct TextRun {
  float x = 0, y = 0;
  float width = 0, height = 0;  // never negative
  std::string text;             // untrimmed, control characters replaced
};

inline constexpr std::size_t kMaxTextRuns = 4000;

// The page's runs in PDFium's rectangle order, blank ones left out, at most 4000. Takes PDFIUM_LOCK
// itself and reaches the page by the page access rule. A page whose text page PDFium refuses answers
// an empty list. Errors: NoSuchPage {page, page count}.
Result<std::vector<TextRun>> page_text_of(OwnedDocument& doc, std::uint32_t page);

}  // namespace quorvan::core

template <>
struct quorvan::json::Fields<quorvan::core::TextRun> {
  using T = quorvan::core::TextRun;
  static constexpr auto list = std::make_tuple(field("x", &T::x), field("y", &T::y), field("width", &T::width),
                                               field("height", &T::height), field("text", &T::text));
};
