#pragma once
// The PDF layer's document: the PDFium document with its form-fill environment, the fonts loaded into
// it, and the reader it is read through. Closed in that order, with PDFIUM_LOCK held by the dropper.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdf-core/pdf/file_reader.h"
#include "pdf-core/pdf/handles.h"

namespace quorvan::core::pdf {

class PdfDocument {
 public:
  PdfDocument() = default;
  // Takes over `doc` (and the reader it reads through, if any) and makes its form-fill environment.
  PdfDocument(FPDF_DOCUMENT doc, std::unique_ptr<FileReader> reader, const PdfiumLock& lock);
  PdfDocument(PdfDocument&& o) noexcept;
  PdfDocument& operator=(PdfDocument&& o) noexcept;
  PdfDocument(const PdfDocument&) = delete;
  ~PdfDocument() { close(); }

  FPDF_DOCUMENT get() const { return doc_; }
  explicit operator bool() const { return doc_ != nullptr; }
  FPDF_FORMHANDLE form() const { return form_; }
  const FileReader* reader() const { return reader_.get(); }

  // Version to save as (17 for PDF 1.7): set for documents the engine creates, none for opened ones.
  std::optional<int> output_version() const { return output_version_; }
  void set_output_version(int v) { output_version_ = v; }

  // Fonts loaded for new text; closed after the document.
  void hold_font(FPDF_FONT font) { fonts_.push_back(font); }
  const std::vector<FPDF_FONT>& fonts() const { return fonts_; }
  // A font loaded from a file, kept under the file's digest so that every later text in that file
  // shares it (and the saved document embeds the file once); null when none was.
  void hold_font(FPDF_FONT font, const std::string& file_digest) {
    hold_font(font);
    fonts_by_file_.emplace(file_digest, font);
  }
  FPDF_FONT font_of_file(const std::string& file_digest) const {
    auto it = fonts_by_file_.find(file_digest);
    return it == fonts_by_file_.end() ? nullptr : it->second;
  }
  // The digests of the font files loaded, in byte order.
  std::vector<std::string> font_file_digests() const {
    std::vector<std::string> out;
    for (const auto& [digest, font] : fonts_by_file_) out.push_back(digest);
    return out;
  }

  int page_count(const PdfiumLock& lock) const;

  // Form-fill environment, then the document, then its fonts, then the reader and its file.
  void close();

 private:
  FPDF_DOCUMENT doc_ = nullptr;
  FPDF_FORMHANDLE form_ = nullptr;
  std::unique_ptr<FormFillInfo> form_info_;
  std::vector<FPDF_FONT> fonts_;
  std::map<std::string, FPDF_FONT> fonts_by_file_;
  std::unique_ptr<FileReader> reader_;
  std::optional<int> output_version_;
};

}  // namespace quorvan::core::pdf
