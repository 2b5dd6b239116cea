/*
 * Holds the one process-wide mutex that every PdfiumLock locks.
 */
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core::pdf {

// A function-local static is built on first call, once even under concurrent callers.
std::mutex& pdfium_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace quorvan::core::pdf
