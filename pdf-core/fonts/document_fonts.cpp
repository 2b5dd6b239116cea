/*
 * Surveys the text objects on a document's first pages, either for their font names and embedded
 * flags or for the characters written in each font. Both surveys hold the PDFium lock throughout
 * and share two walkers, one over pages and one over a page's objects. Results gather in sets,
 * which removes repeats, and are then put out in a fixed order.
 */
#include "pdf-core/fonts/document_fonts.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "base/text/unicode.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/pdf/read_text.h"
#include "pdf-core/reading/objects.h"
#include "pdf-core/reading/objects_layer.h"
#include "pdf-core/reading/reading_text.h"
#include "pdf-core/reading/text_runs.h"
#include "pdf-core/reading/text_runs_layer.h"

namespace quorvan::core {
namespace {

// Calls `each(page, text_object)` for the text objects placed directly on the first pages.
template <class PerPage>
void walk_first_pages(OwnedDocument& doc, std::uint32_t max_pages, const pdf::PdfiumLock& lock, PerPage per_page) {
  // A negative count is PDFium's error, not four billion pages to try.
  const int count = doc.document.page_count(lock);
  // Zero or an error count gives no pages, hence an empty result.
  const std::uint32_t pages = std::min(count > 0 ? static_cast<std::uint32_t>(count) : 0u, max_pages);
  for (std::uint32_t i = 0; i < pages; ++i) {
    pdf::Page page = pdf::load_page(doc.document.get(), static_cast<int>(i), lock);
    if (!page) continue;
    per_page(page.get());
  }
}

// Runs until PDFium returns null past the last object, so no count is needed. Form XObjects are
// not entered, and their text goes unseen.
template <class Each>
void each_text_object(pdf::FPDF_PAGE page, Each each, const pdf::PdfiumLock& lock) {
  for (int i = 0;; ++i) {
    auto object = pdf::api(lock).FPDFPage_GetObject(page, i);
    if (!object) break;
    if (pdf::api(lock).FPDFPageObj_GetType(object) == pdf::FPDF_PAGEOBJ_TEXT) each(object);
    // Leaves before ++i could overflow the int.
    if (i == INT32_MAX) break;
  }
}

}  // namespace

void write_json(json::Writer& w, const FontRepertoire& r) {
  w.begin_object();
  for (const auto& [name, chars] : r.chars) {
    w.key(name);
    w.string(chars);
  }
  w.end_object();
}

std::vector<DocumentFont> document_fonts_of(OwnedDocument& doc, std::uint32_t max_pages) {
  pdf::PdfiumLock lock;
  std::vector<DocumentFont> out;
  std::unordered_set<std::string> seen;
  walk_first_pages(doc, max_pages, lock, [&](pdf::FPDF_PAGE page) {
    each_text_object(
        page,
        [&](pdf::FPDF_PAGEOBJECT object) {
          std::string name = text_object_base_font(object, lock);
          // Names are compared with their subset tag, so two subsets of one font are listed
          // separately. The embedded flag is asked for only at a name's first occurrence.
          if (name.empty() || !seen.insert(name).second) return;
          // PDFium answers -1 on failure; comparing with 1 makes that count as not embedded.
          const bool embedded = pdf::api(lock).FPDFFont_GetIsEmbedded(pdf::api(lock).FPDFTextObj_GetFont(object)) == 1;
          out.push_back({std::move(name), embedded});
        },
        lock);
  });
  std::sort(out.begin(), out.end(), [](const DocumentFont& a, const DocumentFont& b) { return a.name < b.name; });
  return out;
}

FontRepertoire font_repertoire_of(OwnedDocument& doc, std::uint32_t max_pages) {
  pdf::PdfiumLock lock;
  std::map<std::string, std::set<char32_t>> sets;
  walk_first_pages(doc, max_pages, lock, [&](pdf::FPDF_PAGE page) {
    // One text page per page; a page whose text page PDFium refuses gives its objects empty texts
    // rather than one more refused attempt per object.
    LoadedTextPage tp = load_text_page(page, lock);
    each_text_object(
        page,
        [&](pdf::FPDF_PAGEOBJECT object) {
          // The entry is made before any text is read, so a font whose text cannot be had still
          // appears, with an empty string. Names lose their subset tag here: ABCDEF+Sans and
          // GHIJKL+Sans fill one set.
          auto& set = sets[strip_subset_prefix(text_object_base_font(object, lock))];
          if (!tp) return;
          auto text = pdf::read_utf16([&](unsigned char* buf, unsigned long len) {
            return pdf::api(lock).FPDFTextObj_GetText(object, tp.get(), reinterpret_cast<pdf::FPDF_WCHAR*>(buf), len);
          });
          if (!text) return;
          for (char32_t c : base::utf8_to_u32(*text)) {
            if (!is_control_char(c)) set.insert(c);
          }
        },
        lock);
  });
  FontRepertoire out;
  for (const auto& [name, set] : sets) {
    std::string& chars = out.chars[name];
    // The set runs in ascending order, so the string comes out sorted by code point without
    // repeats.
    for (char32_t c : set) base::append_utf8(chars, c);
  }
  return out;
}

}  // namespace quorvan::core
