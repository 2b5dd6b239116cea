#pragma once
// The two documents the engine writes itself, byte by byte, without PDFium: a one-page blank document and
// the built-in 100-page sample. Nothing here fails; sizes outside the page limits are clamped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvan::core {

// A document under construction. Object k + 1 is bodies[k]; an empty entry is a reserved number whose
// body is still to come (written as "<< >>" when it never comes). Every object has generation 0.
struct PdfBuilder {
  std::vector<std::optional<std::string>> bodies;
  std::vector<std::pair<std::uint32_t, std::string>> streams;  // objects written as streams
};

std::uint32_t add_pdf_object(PdfBuilder& b, std::string body);
std::uint32_t reserve_pdf_object(PdfBuilder& b);
void set_pdf_object(PdfBuilder& b, std::uint32_t number, std::string body);
// An uncompressed stream object with `bytes` as its data.
std::uint32_t add_pdf_stream(PdfBuilder& b, std::string_view bytes);
// The whole file: catalog and page tree appended, "{PAGES}" in bodies replaced by the page tree's number,
// a classic cross-reference table and trailer.
std::vector<std::uint8_t> write_pdf_file(PdfBuilder b, const std::vector<std::uint32_t>& pages);

// One empty page of width × height points, each clamped to 3..14400.
std::vector<std::uint8_t> blank_page_pdf(float width, float height);
// The built-in sample: 100 A4 pages of generated text, tables, figures and checklists.
std::vector<std::uint8_t> build_sample_document();

// Pseudo-random Latin text for page n and purpose k, the same on every run; ends with a blank.
std::string filler_text(std::uint64_t n, std::uint64_t k);
// Greedy rows of at most `width` bytes split at white space; a longer word stands alone on its row.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width);

}  // namespace quorvan::core
