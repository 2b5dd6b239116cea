#pragma once
// PDFIUM_LOCK: holding it is the permission to call PDFium. Not recursive.

#include <mutex>

namespace quorvan::core::pdf {

std::mutex& pdfium_mutex();

// The holding of PDFIUM_LOCK. Functions that expect their caller to hold the lock take a
// `const PdfiumLock&`, so the type system shows who holds it.
class PdfiumLock {
 public:
  PdfiumLock() : lock_(pdfium_mutex()) {}
  PdfiumLock(const PdfiumLock&) = delete;
  PdfiumLock& operator=(const PdfiumLock&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace quorvan::core::pdf
