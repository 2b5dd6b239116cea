/*
 * Ties the lifetime of a PDFium document to everything PDFium reaches through it: the form-fill
 * record, the fonts and the reader. The constructor takes ownership and tries to set up the form
 * environment, moves pass ownership on, and close() undoes it all in a set order.
 */
#include "pdf-core/pdf/document.h"

namespace quorvan::core::pdf {

PdfDocument::PdfDocument(FPDF_DOCUMENT doc, std::unique_ptr<FileReader> reader, const PdfiumLock& lock)
    : doc_(doc), reader_(std::move(reader)) {
  form_info_ = std::make_unique<FormFillInfo>();
  // PDFium reads the record's version from its first int, so it is written at the front of the raw
  // bytes before the call.
  int version = 2;
  static_assert(sizeof(FormFillInfo) >= sizeof(int));
  __builtin_memcpy(form_info_->bytes, &version, sizeof version);
  form_ = api(lock).FPDFDOC_InitFormFillEnvironment(doc_, form_info_.get());
  // Type 0 is a document without a form: its environment is closed again and form() stays null.
  if (form_ && api(lock).FPDF_GetFormType(doc_) == 0) {
    api(lock).FPDFDOC_ExitFormFillEnvironment(form_);
    form_ = nullptr;
  }
  // A live environment keeps using this record, so it is freed only when there is none.
  if (!form_) form_info_.reset();
}

// Handles are swapped for null so that the source's destructor closes nothing. The record and the
// reader live on the heap, so the addresses PDFium holds survive the move.
PdfDocument::PdfDocument(PdfDocument&& o) noexcept
    : doc_(std::exchange(o.doc_, nullptr)),
      form_(std::exchange(o.form_, nullptr)),
      form_info_(std::move(o.form_info_)),
      fonts_(std::move(o.fonts_)),
      fonts_by_file_(std::move(o.fonts_by_file_)),
      reader_(std::move(o.reader_)),
      output_version_(o.output_version_) {}

PdfDocument& PdfDocument::operator=(PdfDocument&& o) noexcept {
  if (this != &o) {
    close();
    doc_ = std::exchange(o.doc_, nullptr);
    form_ = std::exchange(o.form_, nullptr);
    form_info_ = std::move(o.form_info_);
    fonts_ = std::move(o.fonts_);
    fonts_by_file_ = std::move(o.fonts_by_file_);
    reader_ = std::move(o.reader_);
    output_version_ = o.output_version_;
  }
  return *this;
}

int PdfDocument::page_count(const PdfiumLock& lock) const {
  int n = api(lock).FPDF_GetPageCount(doc_);
  return n < 0 ? 0 : n;
}

void PdfDocument::close() {
  if (form_) Closing::form(std::exchange(form_, nullptr));
  form_info_.reset();
  if (doc_) Closing::document(std::exchange(doc_, nullptr));
  for (FPDF_FONT f : fonts_) Closing::font(f);
  fonts_.clear();
  fonts_by_file_.clear();
  reader_.reset();
}

}  // namespace quorvan::core::pdf
