#pragma once
// Owning types for PDFium handles. Each closes its handle the way PDFium wants it closed; as every
// PDFium call, that happens with PDFIUM_LOCK held: whoever drops a handle holds the lock.

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pdf-core/pdf/pdfium_api.h"

namespace quorvan::core::pdf {

template <class H, void (*Close)(H)>
class Owned {
 public:
  Owned() = default;
  explicit Owned(H h) : h_(h) {}
  Owned(Owned&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, nullptr);
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  H get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  H release() { return std::exchange(h_, nullptr); }
  void reset() {
    if (h_) Close(std::exchange(h_, nullptr));
  }

 private:
  H h_ = nullptr;
};

namespace close_fn {
inline void page(FPDF_PAGE p) { api().FPDF_ClosePage(p); }
inline void bitmap(FPDF_BITMAP b) { api().FPDFBitmap_Destroy(b); }
inline void text_page(FPDF_TEXTPAGE t) { api().FPDFText_ClosePage(t); }
inline void annot(FPDF_ANNOTATION a) { api().FPDFPage_CloseAnnot(a); }
inline void page_object(FPDF_PAGEOBJECT o) { api().FPDFPageObj_Destroy(o); }
inline void font(FPDF_FONT f) { api().FPDFFont_Close(f); }
inline void document(FPDF_DOCUMENT d) { api().FPDF_CloseDocument(d); }
}  // namespace close_fn

using Bitmap = Owned<FPDF_BITMAP, close_fn::bitmap>;
// A page's text page; closed before the page it was loaded from.
using TextPage = Owned<FPDF_TEXTPAGE, close_fn::text_page>;
using Annot = Owned<FPDF_ANNOTATION, close_fn::annot>;
// A new page object on no page yet: destroyed unless released to the page (or annotation) that takes it.
using LooseObject = Owned<FPDF_PAGEOBJECT, close_fn::page_object>;
using Font = Owned<FPDF_FONT, close_fn::font>;
// A document made for scratch work (no file behind it); an owner of its fonts is declared after it.
using ScratchDocument = Owned<FPDF_DOCUMENT, close_fn::document>;

// How edits reach a loaded page's content stream.
enum class Regeneration {
  Immediate,   // every change through the layer is followed by FPDFPage_GenerateContent
  OnRequest,   // only the caller's own generate_content() writes the changes
};

// A loaded page with its regeneration mode (which ends when the page is closed).
class Page {
 public:
  Page() = default;
  explicit Page(FPDF_PAGE p) : handle_(p) {}
  FPDF_PAGE get() const { return handle_.get(); }
  explicit operator bool() const { return bool(handle_); }

  Regeneration regeneration() const { return regeneration_; }
  void set_regeneration(Regeneration r) { regeneration_ = r; }
  // Called by the layer after each change: regenerates at once in the Immediate mode.
  bool after_change() {
    return regeneration_ == Regeneration::OnRequest || generate_content();
  }
  bool generate_content() { return api().FPDFPage_GenerateContent(get()) != 0; }

 private:
  Owned<FPDF_PAGE, close_fn::page> handle_;
  Regeneration regeneration_ = Regeneration::Immediate;
};

// Loads a page; empty on failure (the layer reports it as PDFium's unknown error).
inline Page load_page(FPDF_DOCUMENT doc, int index) { return Page(api().FPDF_LoadPage(doc, index)); }
// The same for an unsigned index: empty past the signed 32-bit range (its low bits would name another page).
inline Page load_page_at(FPDF_DOCUMENT doc, std::uint64_t index) {
  if (index > static_cast<std::uint64_t>(INT_MAX)) return {};
  return load_page(doc, static_cast<int>(index));
}

}  // namespace quorvan::core::pdf
