/*
 * Finds a phrase in a document's text, page by page, and returns each match with its box and some
 * surrounding text. page_chars reads a page into characters that remember their place in PDFium's
 * text page, and search_document compares them with the trimmed query. For a match, match_rect
 * goes back to the remembered places to get a rectangle, and context_of cuts the excerpt from the
 * same characters. Folding maps one character to one, so a position in the folded text is the same
 * position in the original.
 */
#include "pdf-core/reading/search.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cwctype>
#include <limits>
#include <locale.h>
#include <wctype.h>

#include "base/text/unicode.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdf/rect.h"
#include "pdf-core/reading/reading_text.h"
#include "pdf-core/reading/text_runs.h"
#include "pdf-core/reading/text_runs_layer.h"

namespace quorvan::core {
namespace {

constexpr std::size_t kContextChars = 40;
constexpr char32_t kEllipsis = U'\u2026';

// Case and character classes come from the C library's Unicode tables, never from the process
// locale (GTK sets it from the environment).
locale_t unicode_locale() {
  // Made once and kept for the life of the process. When the system cannot provide this locale it
  // is null, and fold_case and is_word_char use their own ranges.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// One character of the searched text and the text page characters it stands for (two for a
// character PDFium keeps as a surrogate pair).
struct PageChar {
  char32_t c;
  int index;
  int count;
};

// The characters of the text page that lie on the page's own rectangle, each with its index.
std::vector<PageChar> page_chars(pdf::FPDF_TEXTPAGE tp, const pdf::Rect& page_rect, const pdf::PdfiumLock& lock) {
  std::vector<PageChar> out;
  const int count = pdf::api(lock).FPDFText_CountChars(tp);
  if (count <= 0) return out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    char32_t c = pdf::api(lock).FPDFText_GetUnicode(tp, i);
    int span = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
      const char32_t low = pdf::api(lock).FPDFText_GetUnicode(tp, i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // 0xD83D with 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        span = 2;
      }
    }
    // A surrogate without its partner cannot be written as UTF-8, so it is replaced.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = U'\uFFFD';
    double l = 0, r = 0, b = 0, t = 0;
    if (pdf::api(lock).FPDFText_GetCharBox(tp, i, &l, &r, &b, &t)) {
      const pdf::Rect box =
          pdf::normalized(static_cast<float>(l), static_cast<float>(b), static_cast<float>(r), static_cast<float>(t));
      const bool has_area = box.right > box.left && box.top > box.bottom;
      const bool on_page = box.left < page_rect.right && box.right > page_rect.left && box.bottom < page_rect.top &&
                           box.top > page_rect.bottom;
      // A character with no box or an empty one stays, so the words around it are not joined. A
      // dropped one leaves a gap in the indices, which match_rect looks for.
      if (has_area && !on_page) {
        i += span - 1;
        continue;
      }
    }
    if (is_control_char(c)) c = control_char_shown(tp, i, lock);
    out.push_back({c, i, span});
    i += span - 1;
  }
  return out;
}

// The union of the text page's rectangles for the characters matched, or none.
std::optional<pdf::Rect> match_rect(pdf::FPDF_TEXTPAGE tp, const PageChar* first, std::size_t n,
                                    const pdf::PdfiumLock& lock) {
  std::optional<pdf::Rect> all;
  auto add_run = [&](int start, int count) {
    // PDFium keeps the rectangles of the latest count only, so each run's are read before the next
    // run is counted.
    const int rects = pdf::api(lock).FPDFText_CountRects(tp, start, count);
    for (int i = 0; i < rects; ++i) {
      double l = 0, t = 0, r = 0, b = 0;
      if (!pdf::api(lock).FPDFText_GetRect(tp, i, &l, &t, &r, &b)) continue;
      const pdf::Rect one =
          pdf::normalized(static_cast<float>(l), static_cast<float>(b), static_cast<float>(r), static_cast<float>(t));
      if (!all) {
        all = one;
      } else {
        all->left = std::min(all->left, one.left);
        all->bottom = std::min(all->bottom, one.bottom);
        all->right = std::max(all->right, one.right);
        all->top = std::max(all->top, one.top);
      }
    }
  };
  // Characters passed over between matched ones split the match into runs of the text page.
  int start = first[0].index;
  int end = first[0].index + first[0].count;
  for (std::size_t i = 1; i < n; ++i) {
    // Characters at indices 5, 6 and 9 make two runs, 5 to 6 and 9 alone, so 7 and 8 add no
    // rectangle.
    if (first[i].index != end) {
      add_run(start, end - start);
      start = first[i].index;
    }
    end = first[i].index + first[i].count;
  }
  add_run(start, end - start);
  return all;
}

std::string context_of(const std::vector<PageChar>& text, std::size_t k, std::size_t n) {
  // A match of 5 characters at 50 in a text of 200 takes 10 to 94, with an ellipsis at both ends;
  // one at 40 starts from 0 and has none in front.
  const std::size_t from = k > kContextChars ? k - kContextChars : 0;
  const std::size_t to = std::min(text.size(), k + n + kContextChars);
  std::u32string raw;
  if (k > kContextChars) raw.push_back(kEllipsis);
  for (std::size_t i = from; i < to; ++i) raw.push_back(text[i].c);
  if (k + n + kContextChars < text.size()) raw.push_back(kEllipsis);
  return collapse_white_space(raw);
}

std::u32string trimmed(std::u32string_view q) {
  std::size_t b = 0, e = q.size();
  while (b < e && base::is_white_space(q[b])) ++b;
  while (e > b && base::is_white_space(q[e - 1])) --e;
  return std::u32string(q.substr(b, e - b));
}

}  // namespace

char32_t fold_case(char32_t c) {
  if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
  if (locale_t loc = unicode_locale()) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
  // Without the Unicode tables: Latin-1, Cyrillic.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  // U+0401 becomes U+0451: these capitals stand 0x50 before their small letters, not 0x20.
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

bool is_word_char(char32_t c) {
  // The underscore is no word character, so a whole-word search for "foo" finds it in "foo_bar".
  if (c < 0x80) return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  if (locale_t loc = unicode_locale()) return iswalnum_l(static_cast<wint_t>(c), loc) != 0;
  return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x400 && c <= 0x4FF);
}

std::string collapse_white_space(std::u32string_view text) {
  std::string out;
  bool pending_space = false;
  for (char32_t c : text) {
    if (base::is_white_space(c)) {
      // The space is written only once another character follows, so none is left at either end.
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    base::append_utf8(out, c);
  }
  return out;
}

std::vector<SearchHit> search_document(OwnedDocument& doc, std::string_view query, const SearchOptions& options,
                                       std::uint64_t limit, PageSpan span) {
  std::vector<SearchHit> hits;
  std::u32string needle = trimmed(base::utf8_to_u32(query));
  // A query of nothing but white space ends here; below, n is at least 1, as match_rect and the
  // steps through the text need.
  if (needle.empty() || limit == 0) return hits;
  if (!options.match_case) {
    for (auto& c : needle) c = fold_case(c);
  }
  const std::size_t n = needle.size();

  std::uint64_t pages = 0;
  {
    // The lock is let go after the count and again after each page, so a long search does not hold
    // it throughout.
    pdf::PdfiumLock lock;
    pages = static_cast<std::uint64_t>(std::max(0, doc.document.page_count(lock)));
  }
  // With 10 pages, first 8 and count 5 give end 10; first 20 gives end 20 and visits no page. The
  // count is cut before adding, so the sum cannot overflow.
  const std::uint64_t end = span.first + std::min(span.count, pages - std::min(pages, span.first));
  for (std::uint64_t p = span.first; p < end && hits.size() < limit; ++p) {
    pdf::PdfiumLock lock;
    // Declared after the lock, the page and its text page are closed before it is released.
    pdf::Page page = pdf::load_page_at(doc.document.get(), p, lock);
    if (!page) continue;
    pdf::TextPage tp(pdf::api(lock).FPDFText_LoadPage(page.get()));
    if (!tp) continue;
    const Point origin = visible_origin(page.get(), lock);
    const float w = pdf::api(lock).FPDF_GetPageWidthF(page.get());
    const float h = pdf::api(lock).FPDF_GetPageHeightF(page.get());
    const std::vector<PageChar> text = page_chars(tp.get(), pdf::normalized(0, 0, w, h), lock);
    if (text.size() < n) continue;
    std::u32string folded(text.size(), U'\0');
    for (std::size_t i = 0; i < text.size(); ++i) folded[i] = options.match_case ? text[i].c : fold_case(text[i].c);

    for (std::size_t k = 0; k + n <= text.size();) {
      if (hits.size() >= limit) break;
      if (std::u32string_view(folded).substr(k, n) != needle) {
        ++k;
        continue;
      }
      if (options.whole_word) {
        const bool before = k > 0 && is_word_char(text[k - 1].c);
        const bool after = k + n < text.size() && is_word_char(text[k + n].c);
        if (before || after) {
          ++k;
          continue;
        }
      }
      // A match for which PDFium gives no rectangle is not reported, but the search still goes on
      // behind it.
      if (auto r = match_rect(tp.get(), &text[k], n, lock)) {
        hits.push_back({static_cast<std::uint32_t>(p), r->left - origin.x, r->bottom - origin.y, r->right - r->left,
                        r->top - r->bottom, context_of(text, k, n)});
      }
      // Matches do not overlap: "aa" in "aaaa" is found at 0 and 2.
      k += n;
    }
  }
  return hits;
}

}  // namespace quorvan::core
