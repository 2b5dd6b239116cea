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

// The closing calls of the owning types. They run in destructors, which cannot be handed the lock;
// whoever drops a handle holds it, so these alone reach the table without one.
class Closing {
 public:
  static void page(FPDF_PAGE p) { table().FPDF_ClosePage(p); }
  static void bitmap(FPDF_BITMAP b) { table().FPDFBitmap_Destroy(b); }
  static void text_page(FPDF_TEXTPAGE t) { table().FPDFText_ClosePage(t); }
  static void annot(FPDF_ANNOTATION a) { table().FPDFPage_CloseAnnot(a); }
  static void page_object(FPDF_PAGEOBJECT o) { table().FPDFPageObj_Destroy(o); }
  static void font(FPDF_FONT f) { table().FPDFFont_Close(f); }
  static void document(FPDF_DOCUMENT d) { table().FPDF_CloseDocument(d); }
  static void form(FPDF_FORMHANDLE f) { table().FPDFDOC_ExitFormFillEnvironment(f); }

 private:
  static const PdfiumApi& table();
};

using Bitmap = Owned<FPDF_BITMAP, Closing::bitmap>;
// A page's text page; closed before the page it was loaded from.
using TextPage = Owned<FPDF_TEXTPAGE, Closing::text_page>;
using Annot = Owned<FPDF_ANNOTATION, Closing::annot>;
// A new page object on no page yet: destroyed unless released to the page (or annotation) that takes it.
using LooseObject = Owned<FPDF_PAGEOBJECT, Closing::page_object>;
using Font = Owned<FPDF_FONT, Closing::font>;
// A document made for scratch work (no file behind it); an owner of its fonts is declared after it.
using ScratchDocument = Owned<FPDF_DOCUMENT, Closing::document>;

// How edits reach a loaded page's content stream.
enum class Regeneration {
  Immediate,  // every change through the layer is followed by FPDFPage_GenerateContent
  OnRequest,  // only the caller's own generate_content() writes the changes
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
  bool after_change(const PdfiumLock& lock) {
    return regeneration_ == Regeneration::OnRequest || generate_content(lock);
  }
  bool generate_content(const PdfiumLock& lock) { return api(lock).FPDFPage_GenerateContent(get()) != 0; }

 private:
  Owned<FPDF_PAGE, Closing::page> handle_;
  Regeneration regeneration_ = Regeneration::Immediate;
};

// Loads a page; empty on failure (the layer reports it as PDFium's unknown error).
inline Page load_page(FPDF_DOCUMENT doc, int index, const PdfiumLock& lock) {
  return Page(api(lock).FPDF_LoadPage(doc, index));
}
// The same for an unsigned index: empty past the signed 32-bit range (its low bits would name another page).
inline Page load_page_at(FPDF_DOCUMENT doc, std::uint64_t index, const PdfiumLock& lock) {
  if (index > static_cast<std::uint64_t>(INT_MAX)) return {};
  return load_page(doc, static_cast<int>(index), lock);
}

}  // namespace quorvan::core::pdf
