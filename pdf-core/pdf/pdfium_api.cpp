/*
 * Holds the single PDFium function table of the process. The lock argument is not used at run
 * time; it makes callers show that they hold the lock. Binding and counting expand the same
 * function list, so they cannot disagree.
 */
#include "pdf-core/pdf/pdfium_api.h"

#include <cstring>

#include "pdf-core/pdf/handles.h"

namespace quorvan::core::pdf {
namespace {
PdfiumApi g_table;
}  // namespace

PdfiumApi& mutable_api(const PdfiumLock&) { return g_table; }
const PdfiumApi& api(const PdfiumLock&) { return g_table; }
const PdfiumApi& Closing::table() { return g_table; }

// Stops at the first missing name, leaving later rows as they were.
const char* bind_all(PdfiumApi& table, SymbolLookup lookup, void* context) {
#define PDFIUM_FN(ret, name, params)                                    \
  table.name = reinterpret_cast<ret(*) params>(lookup(context, #name)); \
  if (table.name == nullptr) return #name;
#include "pdf-core/pdf/functions/all.inc"
#undef PDFIUM_FN
  return "";
}

int bound_function_count() {
  int n = 0;
#define PDFIUM_FN(ret, name, params) ++n;
#include "pdf-core/pdf/functions/all.inc"
#undef PDFIUM_FN
  return n;
}

}  // namespace quorvan::core::pdf
