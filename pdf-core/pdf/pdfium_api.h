#pragma once
// The table of bound PDFium functions. Every PDFium call in the program goes through it, and it is
// reached only through a held `PDFIUM_LOCK` (pdfium_lock.h): `api(lock).FPDF_...(...)`.

#include "pdf-core/pdfium_lock.h"
#include "pdf-core/pdf/pdfium_types.h"

namespace quorvan::core::pdf {

struct PdfiumApi {
#define PDFIUM_FN(ret, name, params) ret(*name) params = nullptr;
#include "pdf-core/pdf/functions/all.inc"
#undef PDFIUM_FN
};

// The bound table. Valid only after `pdfium_status()` succeeded.
const PdfiumApi& api(const PdfiumLock& held);

// Binds every row of the table through `lookup`; the name of the first missing function, or empty.
using SymbolLookup = void* (*)(void* context, const char* name);
const char* bind_all(PdfiumApi& table, SymbolLookup lookup, void* context);
// How many functions the table binds.
int bound_function_count();

}  // namespace quorvan::core::pdf
