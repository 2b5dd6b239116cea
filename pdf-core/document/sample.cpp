/*
 * Builds PDF files in memory as text. Objects gather in a PdfBuilder, which numbers them in the
 * order they are added, and write_pdf_file then appends the catalog and page tree and records the
 * byte offset of each object for the cross-reference table. The blank page and the sample both end
 * in that call. The sample's pages are drawn by a Content from the page number alone, through
 * fixed arithmetic without clock or random source, so a page's text and figures repeat from run to
 * run.
 */
#include "pdf-core/document/sample.h"

#include <algorithm>
#include <array>
#include <map>

#include "base/text/number_format.h"
#include "base/text/text_format.h"

namespace quorvan::core {

// The size after the push is the new object's number, because numbers start at 1 while the vector
// starts at 0.
std::uint32_t add_pdf_object(PdfBuilder& b, std::string body) {
  b.bodies.emplace_back(std::move(body));
  return static_cast<std::uint32_t>(b.bodies.size());
}

// Hands out a number before its body exists, so that other objects can refer to it first, as the
// catalog does with the page tree.
std::uint32_t reserve_pdf_object(PdfBuilder& b) {
  b.bodies.emplace_back(std::nullopt);
  return static_cast<std::uint32_t>(b.bodies.size());
}

// A number that was not handed out, 0 included, is ignored.
void set_pdf_object(PdfBuilder& b, std::uint32_t number, std::string body) {
  if (number >= 1 && number <= b.bodies.size()) b.bodies[number - 1] = std::move(body);
}

// The body slot stays empty and only holds the number. The writer looks in the streams first, so a
// body set later for this number would not be written.
std::uint32_t add_pdf_stream(PdfBuilder& b, std::string_view bytes) {
  const std::uint32_t n = reserve_pdf_object(b);
  b.streams.emplace_back(n, std::string(bytes));
  return n;
}

namespace {

void append(std::vector<std::uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

std::string zero_padded(std::uint64_t v, std::size_t width) {
  std::string s = std::to_string(v);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// The search resumes behind the inserted text, so a replacement that contains `what` is not
// replaced again. `what` must not be empty, or the loop would not end.
void replace_all(std::string& s, std::string_view what, std::string_view with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) {
    s.replace(at, what.size(), with);
  }
}

}  // namespace

// Takes the builder by value because it adds two objects and rewrites bodies. For the blank page
// the content is object 1, the page 2, the catalog 3 and the tree 4, so "{PAGES}" becomes "4".
std::vector<std::uint8_t> write_pdf_file(PdfBuilder b, const std::vector<std::uint32_t>& pages) {
  const std::uint32_t catalog = reserve_pdf_object(b);
  const std::uint32_t tree = reserve_pdf_object(b);
  set_pdf_object(b, catalog, base::fill("<< /Type /Catalog /Pages {} 0 R >>", tree));
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i) kids += ' ';
    kids += base::fill("{} 0 R", pages[i]);
  }
  set_pdf_object(b, tree, base::fill("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
  const std::string tree_text = std::to_string(tree);
  // This has to wait until the tree has its number. Stream data is left alone, so page content
  // that happened to hold the placeholder would keep it.
  for (auto& body : b.bodies) {
    if (body) replace_all(*body, "{PAGES}", tree_text);
  }
  std::map<std::uint32_t, std::string> streams;
  for (auto& [number, bytes] : b.streams) streams[number] = std::move(bytes);

  std::vector<std::uint8_t> out;
  out.reserve(256 * 1024);
  append(out, "%PDF-1.7\n");
  const std::size_t count = b.bodies.size();
  // Indexed by object number. Slot 0 stays unused, since object 0 is the head of the free list and
  // gets its own fixed entry.
  std::vector<std::size_t> offsets(count + 1, 0);
  for (std::size_t n = 1; n <= count; ++n) {
    // Taken before the object's header is appended: the table must point at the first digit of "n
    // 0 obj". The first object starts at 9, right after the nine bytes of the header line.
    offsets[n] = out.size();
    if (auto s = streams.find(static_cast<std::uint32_t>(n)); s != streams.end()) {
      // The length counts the data bytes alone, which are written as they are, without a filter.
      append(out, base::fill("{} 0 obj\n<< /Length {} >>\nstream\n", n, s->second.size()));
      append(out, s->second);
      append(out, "endstream\nendobj\n");
    } else {
      const auto& body = b.bodies[n - 1];
      append(out, base::fill("{} 0 obj\n{}\nendobj\n", n, body ? std::string_view(*body) : "<< >>"));
    }
  }
  const std::size_t xref = out.size();
  append(out, base::fill("xref\n0 {}\n0000000000 65535 f \n", count + 1));
  // Each entry must be exactly 20 bytes, as readers find entry n by multiplying: ten digits of
  // offset, a blank, five of generation, a blank, "n", and a two-byte line end made of blank and
  // newline. Offset 9 becomes "0000000009".
  for (std::size_t n = 1; n <= count; ++n) append(out, zero_padded(offsets[n], 10) + " 00000 n \n");
  // Size is the highest object number plus one, as it counts object 0 too. startxref needs the
  // offset of the word "xref", which is why it was taken before the table was appended.
  append(out, base::fill("trailer\n<< /Size {} /Root {} 0 R >>\nstartxref\n{}\n%%EOF\n", count + 1, catalog, xref));
  return out;
}

std::vector<std::uint8_t> blank_page_pdf(float width, float height) {
  // Written as comparisons so that a NaN size falls to the smallest page.
  auto clamp_side = [](float v) { return v >= 3.0f ? (v <= 14400.0f ? v : 14400.0f) : 3.0f; };
  // Zero and negative sides become 3 and an infinite one 14400, so the MediaBox gets finite,
  // positive sides.
  const float w = clamp_side(width);
  const float h = clamp_side(height);
  PdfBuilder b;
  const std::uint32_t content = add_pdf_stream(b, {});
  const std::uint32_t page = add_pdf_object(
      b, base::fill("<< /Type /Page /Parent {{PAGES}} 0 R /MediaBox [0 0 {} {}] /Resources << >> /Contents {} 0 R >>",
                    base::pdf_number_digits(w, 2), base::pdf_number_digits(h, 2), content));
  return write_pdf_file(std::move(b), {page});
}

namespace {

// filler_text picks from these by a remainder of 48, so the count there must follow the size here.
// It also capitalizes first letters by ASCII arithmetic. Reordering the words changes the
// generated text.
constexpr std::array<std::string_view, 48> kWords = {"lorem",      "ipsum",        "dolor",
                                                     "sit",        "amet",         "consectetur",
                                                     "adipiscing", "elit",         "sed",
                                                     "do",         "eiusmod",      "tempor",
                                                     "incididunt", "ut",           "labore",
                                                     "et",         "dolore",       "magna",
                                                     "aliqua",     "enim",         "ad",
                                                     "minim",      "veniam",       "quis",
                                                     "nostrud",    "exercitation", "ullamco",
                                                     "laboris",    "nisi",         "aliquip",
                                                     "ex",         "ea",           "commodo",
                                                     "consequat",  "duis",         "aute",
                                                     "irure",      "in",           "reprehenderit",
                                                     "voluptate",  "velit",        "esse",
                                                     "cillum",     "eu",           "fugiat",
                                                     "nulla",      "pariatur",     "excepteur"};

// One title for each section opener, on pages 2, 22, 42, 62 and 82. The running headers use the
// same titles.
constexpr std::array<std::string_view, 5> kSections = {"Getting started", "Working with pages", "Signatures",
                                                       "Splitting and merging", "Batch processing"};

constexpr std::array<std::string_view, 10> kChecklist = {
    "Check the page order before saving",     "Rotate scanned pages that came in sideways",
    "Remove blank pages left by the scanner", "Merge the appendix into the main document",
    "Split the contract into separate files", "Place the signature on the final page",
    "Keep the original file untouched",       "Verify the result opens correctly",
    "Store the signature for next time",      "Process the whole folder at once"};

constexpr std::array<std::string_view, 12> kTableItems = {
    "Alpha assembly", "Beta module", "Gamma unit",   "Delta bracket", "Epsilon panel", "Zeta housing",
    "Eta connector",  "Theta plate", "Iota fitting", "Kappa sleeve",  "Lambda ring",   "Mu bearing"};

// Must match the MediaBox height in build_sample_document. The drawing code measures y down from
// the top edge while PDF measures up from the bottom, so y = 150 is written as 692.
constexpr float kPageHeight = 842.0f;

// Length in bytes of the Unicode white-space character at s[i], or 0.
std::size_t white_space_at(std::string_view s, std::size_t i) {
  // Bytes past the end read as 0, so a sequence cut off at the end matches nothing. The unsigned
  // cast lets bytes above 0x7F compare as written.
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  const unsigned c0 = at(0);
  if ((c0 >= 0x09 && c0 <= 0x0D) || c0 == 0x20) return 1;
  // U+0085 and U+00A0. The no-break space counts as white space here, so wrap_words does split at
  // it.
  if (c0 == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (c0 == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;
  if (c0 == 0xE2 && at(1) == 0x80) {
    const unsigned c2 = at(2);
    // These are U+2000 to U+200A, U+2028, U+2029 and U+202F. The zero width space U+200B follows
    // the first range directly and is not counted.
    if ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF) return 3;
  }
  if (c0 == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;
  if (c0 == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;
  return 0;
}

// Parentheses delimit a PDF literal string and the backslash escapes within it, so "a(b)" is
// written as "a\(b\)". Unescaped, an unbalanced parenthesis would end the string too early or too
// late.
std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    out += c;
  }
  return out;
}

std::string num(float v) { return base::pdf_float(v); }

// Collects the drawing operators of one page as content stream text, in the order of the calls, so
// later marks paint over earlier ones. take() moves the text out and comes last.
class Content {
 public:
  // `font` must be 0, 1 or 2 (regular, bold, oblique) and is not checked. Black is set anew each
  // time because a fill colour outlasts its text block, as the one in page_number_mark does. The
  // matrix places each text absolutely, independent of the one before.
  void text(float x, float y, float size, int font, std::string_view t) {
    static constexpr std::array<std::string_view, 3> fonts = {"/F1", "/F2", "/F3"};
    out_ += base::fill("0 g BT {} {} Tf 1 0 0 1 {} {} Tm ({}) Tj ET\n", fonts[font], num(size), num(x),
                       num(kPageHeight - y), escape_text(t));
  }
  // Runs from x = 64 to 531, which leaves a margin of 64 on both sides of the 595 point page.
  void rule(float y1, float y2, float width) {
    out_ += base::fill("{} w 0.15 0.15 0.2 RG {} {} m {} {} l S\n", num(width), 64, num(kPageHeight - y1), 531,
                       num(kPageHeight - y2));
  }
  // A rectangle grows upwards from its lower left corner. Starting from 841 instead of 842 puts
  // that corner one point below the baseline of text at the same y: for y = 145 the baseline is at
  // 697 and the box spans 696 to 705.
  void check_box(float y) {
    out_ += base::fill("{} w 0.3 0.3 0.35 RG {} {} {} {} re S\n", num(0.7f), 64, num(841.0f - y), 9, 9);
  }
  // The foot at 422 is PDF's own coordinate for y = 420 from the top, where draw_figure draws the
  // axis. The fill goes back to black afterwards.
  void bar(float x, int h) {
    out_ += base::fill("{} {} {} rg {} {} {} {} re f 0 g\n", num(0.55f), num(0.55f), base::pdf_number_digits(0.8f, 2),
                       num(x), 422, 44, h);
  }
  void page_number_mark(int n) {
    if (n < 2) return;
    // Placed in PDF's upward coordinates: 786 is 56 below the top edge, level with the running
    // header's baseline.
    out_ += base::fill("BT /F2 15 Tf 0.55 0.58 0.66 rg 1 0 0 1 {} {} Tm ({}) Tj ET\n", 507, 786, n);
  }
  void footer(int n) {
    rule(776, 776, 0.5f);
    text(64, 792, 9, 0, "Quorvan sample");
    text(501, 792, 9, 0, std::to_string(n));
  }
  void running_header(int n) {
    // Page 100 gives 5, one past the last title, hence the cap at 4.
    text(64, 56, 9, 2, kSections[std::min(n / 20, 4)]);
    rule(66, 66, 0.5f);
  }
  // The first `max_rows` rows of a wrapped text, one below the other.
  void rows(const std::vector<std::string>& rows, std::size_t max_rows, float y0, float step, float size) {
    for (std::size_t i = 0; i < rows.size() && i < max_rows; ++i)
      text(64, y0 + step * static_cast<float>(i), size, 0, rows[i]);
  }

  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

void draw_cover(Content& c) {
  c.text(238.7f, 150, 30, 1, "Quorvan");
  c.text(177.25f, 190, 13, 0, "Sample document for trying things out");
  c.rule(215, 215, 1.2f);
  c.text(64, 260, 11, 0, "This file exists so you do not have to hunt for a PDF");
  c.text(64, 278, 11, 0, "on your disk before trying the program out.");
  c.text(64, 320, 12, 1, "What to try");
  static constexpr std::array<std::string_view, 5> items = {
      "Drag a page thumbnail to another position.", "Select several pages and rotate or delete them.",
      "Double-click a page to read it at full size.", "Mark a cut between pages and save two files at once.",
      "Load a signature and place it on the last page."};
  for (std::size_t i = 0; i < items.size(); ++i) {
    c.text(78, 348.0f + 20.0f * static_cast<float>(i), 10.5f, 0, base::fill("- {}", items[i]));
  }
  // The wording has to agree with the page count and MediaBox in build_sample_document.
  c.text(194, 752, 9, 2, "100 pages, A4, generated by the program itself");
}

void draw_section_opener(Content& c, int n) {
  // Openers are pages 2, 22, 42, 62 and 82, which gives sections 1 to 5. Another page number above
  // 99 would run past kSections.
  const int s = n / 20 + 1;
  c.text(64, 220, 46, 1, std::to_string(s));
  c.rule(245, 245, 2);
  c.text(64, 285, 20, 1, kSections[s - 1]);
  c.rows(wrap_words(filler_text(n, 0), 78), 6, 340, 17, 11);
  c.page_number_mark(n);
}

void draw_text_page(Content& c, int n) {
  c.running_header(n);
  float y = 110;
  const int paragraphs = n % 2 == 1 ? 4 : 3;
  for (int k = 0; k < paragraphs; ++k) {
    for (const auto& row : wrap_words(filler_text(n, k), 82)) {
      // This leaves the inner loop alone, but y stays beyond the limit, so later paragraphs stop
      // at their first row as well. The last baseline thus stays clear of the footer line at 776.
      if (y > 752) break;
      c.text(64, y, 10.5f, 0, row);
      y += 15.5f;
    }
    y += 12;
  }
  c.footer(n);
  c.page_number_mark(n);
}

void draw_checklist(Content& c, int n) {
  c.running_header(n);
  c.text(64, 112, 14, 1, "Checklist");
  for (int j = 0; j < 12; ++j) {
    const float y = 145.0f + 24.0f * static_cast<float>(j);
    c.check_box(y);
    // The page number shifts where the list starts. Twelve rows over ten entries repeat the first
    // two at the end.
    c.text(82, y, 10.5f, 0, kChecklist[(n + j) % 10]);
  }
  c.rows(wrap_words(filler_text(n, 1), 82), 5, 449, 15.5f, 10.5f);
  c.footer(n);
  c.page_number_mark(n);
}

void draw_figure(Content& c, int n) {
  c.running_header(n);
  c.text(64, 112, 14, 1, "Figure");
  for (int i = 0; i < 8; ++i) {
    const float x = 64.0f + 58.0f * static_cast<float>(i);
    // Heights run from 40 to 239, so the tallest bar still ends below the heading. On page 11 the
    // first three are 183, 212 and 41, the last having wrapped at 200.
    c.bar(x, (13 * n + 29 * i) % 200 + 40);
    c.text(x + 8, 436, 9, 0, std::to_string(i + 1));
  }
  c.rule(420, 420, 1);
  c.text(64, 470, 9.5f, 2, base::fill("Figure {}. Generated values, no meaning behind them.", n));
  c.rows(wrap_words(filler_text(n, 2), 82), 8, 510, 15.5f, 10.5f);
  c.footer(n);
  c.page_number_mark(n);
}

void draw_table(Content& c, int n) {
  c.running_header(n);
  c.text(64, 112, 14, 1, "Summary table");
  c.text(64, 155, 10, 1, "Item");
  c.text(254, 155, 10, 1, "Quantity");
  c.text(364, 155, 10, 1, "Price");
  c.text(464, 155, 10, 1, "Total");
  c.rule(162, 162, 1);
  for (int j = 0; j < 16; ++j) {
    // The columns are independent remainders of k and t, so the total is not quantity times price.
    // Page 7, row 0 has k = 217 and t = 1519: "Beta module", 18, 47.17 and 317.19.
    const int k = 31 * n + 17 * j;
    const int t = 217 * n + 119 * j;
    // r is the line under the row and the text sits 7 above it. The last line falls at 514.
    const float r = 162.0f + 22.0f * static_cast<float>(j + 1);
    const float y = r - 7;
    c.text(64, y, 10, 0, kTableItems[k % 12]);
    c.text(254, y, 10, 0, std::to_string(k % 40 + 1));
    c.text(364, y, 10, 0, base::fill("{}.{}", k % 90 + 10, zero_padded(k % 100, 2)));
    c.text(464, y, 10, 0, base::fill("{}.{}", k % 900 + 100, zero_padded(t % 100, 2)));
    c.rule(r, r, 0.3f);
  }
  c.footer(n);
  c.page_number_mark(n);
}

// The order of the tests settles pages that fit several kinds: 42 is a section opener although 7
// divides it, 35 and 77 are tables, and 55 is a figure.
std::string page_content(int n) {
  Content c;
  if (n == 1)
    draw_cover(c);
  else if (n == 100)
    draw_checklist(c, n);
  else if ((n - 2) % 20 == 0)
    draw_section_opener(c, n);
  else if (n % 7 == 0)
    draw_table(c, n);
  else if (n % 11 == 0)
    draw_figure(c, n);
  else if (n % 5 == 0)
    draw_checklist(c, n);
  else
    draw_text_page(c, n);
  return c.take();
}

}  // namespace

std::string filler_text(std::uint64_t n, std::uint64_t k) {
  // Seeds a linear congruential generator whose unsigned arithmetic wraps at 64 bits by
  // definition, so the text is the same on each platform. For n = 1, k = 0 the seed is 7936,
  // giving 4 sentences, the first of 12 words. In general there are 4 to 7 sentences of 8 to 19
  // words.
  std::uint64_t c = n * 7919u + k * 104729u + 17u;
  const std::uint64_t sentences = c % 4 + 4;
  std::string out;
  for (std::uint64_t s = 0; s < sentences; ++s) {
    const std::uint64_t words = c % 12 + 8;
    for (std::uint64_t w = 0; w < words; ++w) {
      c = c * 1103515245u + 12345u;
      // The low bits of such a generator repeat in short cycles, so the lowest eight are dropped
      // before the choice.
      std::string word(kWords[(c >> 8) % 48]);
      // The first word needs no blank before it, as the previous sentence ended with one.
      if (w == 0) {
        if (word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
      } else {
        out += ' ';
      }
      out += word;
    }
    out += ". ";
  }
  return out;
}

// With width 7, "ab cde fgh" gives "ab cde" and "fgh". Runs of white space shrink to one blank,
// and empty or blank text gives no rows.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
  std::vector<std::string> rows;
  std::string row;
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::size_t ws = white_space_at(text, i)) {
      i += ws;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && white_space_at(text, end) == 0) ++end;
    const std::string_view word = text.substr(i, end - i);
    i = end;
    // An empty row takes the word whatever its length, so an overlong word is neither cut nor
    // preceded by an empty row.
    if (row.empty()) {
      row = word;
    } else if (row.size() + 1 + word.size() <= width) {
      row += ' ';
      row += word;
    } else {
      rows.push_back(std::move(row));
      row = word;
    }
  }
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

// The fonts are objects 1 to 3 and are shared by the pages. Page n then takes 2n + 2 for its
// content and 2n + 3 for itself, so page 1 is object 5 and page 100 object 203.
std::vector<std::uint8_t> build_sample_document() {
  PdfBuilder b;
  const std::uint32_t f1 =
      add_pdf_object(b, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const std::uint32_t f2 =
      add_pdf_object(b, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  const std::uint32_t f3 =
      add_pdf_object(b, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Oblique /Encoding /WinAnsiEncoding >>");
  std::vector<std::uint32_t> pages;
  pages.reserve(100);
  for (int n = 1; n <= 100; ++n) {
    const std::uint32_t s = add_pdf_stream(b, page_content(n));
    const std::uint32_t p = reserve_pdf_object(b);
    pages.push_back(p);
    // The resource names F1 to F3 must match those that Content::text writes, in the same order.
    set_pdf_object(b, p,
                   base::fill("<< /Type /Page /Parent {{PAGES}} 0 R /MediaBox [0 0 {} {}] /Contents {} 0 R /Resources "
                              "<< /Font << /F1 {} 0 R /F2 {} 0 R /F3 {} 0 R >> >> >>",
                              595, 842, s, f1, f2, f3));
  }
  return write_pdf_file(std::move(b), pages);
}

}  // namespace quorvan::core
