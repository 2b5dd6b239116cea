#pragma once
// Finding a query in the text of every page of a document.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json_write.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::core {

struct SearchOptions {
  bool match_case = false;
  bool whole_word = false;
};

struct SearchHit {
  std::uint32_t page = 0;
  float x = 0, y = 0, width = 0, height = 0;  // points from the page's visible origin
  std::string context;                        // the match with up to 40 characters each side, white space collapsed
};

// The pages a search goes through: `count` pages from page `first`, cut at the document's end.
struct PageSpan {
  std::uint64_t first = 0;
  std::uint64_t count = UINT64_MAX;
};

// Every match of the trimmed query on the pages of `span`, pages in order and positions in order
// within a page, at most `limit`; matches do not overlap. Positions are the text page's own
// characters, so a hit's rectangle is that of the characters matched. Pages or text pages that
// cannot be loaded are passed over. Takes PDFIUM_LOCK itself for one page at a time, so other work
// gets in between pages (not at all for an empty query or `limit` 0); never fails.
std::vector<SearchHit> search_document(OwnedDocument& doc, std::string_view query, const SearchOptions& options,
                                       std::uint64_t limit, PageSpan span = {});

// The pieces the search is made of, for tests.
char32_t fold_case(char32_t c);  // the first character of the lowercase mapping
bool is_word_char(char32_t c);   // alphabetic or numeric
// White space collapsed to single spaces, none at either end.
std::string collapse_white_space(std::u32string_view text);

}  // namespace quorvan::core

template <>
struct quorvan::json::Fields<quorvan::core::SearchHit> {
  using T = quorvan::core::SearchHit;
  static constexpr auto list =
      std::make_tuple(field("page", &T::page), field("x", &T::x), field("y", &T::y), field("width", &T::width),
                      field("height", &T::height), field("context", &T::context));
};
