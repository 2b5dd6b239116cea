#pragma once
// Owning types for PDFium handles. Each closes its handle the way PDFium wants it closed; as every
// PDFium call, that happens with PDFIUM_LOCK held: whoever drops a handle holds the lock.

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
}  // namespace close_fn

using Bitmap = Owned<FPDF_BITMAP, close_fn::bitmap>;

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

}  // namespace quorvan::core::pdf
