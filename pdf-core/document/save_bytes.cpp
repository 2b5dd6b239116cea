/*
 * Saves a PDFium document into a string through a callback that appends each block PDFium hands
 * over. The callback notes trouble in the sink, and the bytes are returned when PDFium reports
 * success and no block failed. The lock parameter makes callers show that they hold PDFium's lock.
 */
#include "pdf-core/document/save_bytes.h"

#include <cstddef>
#include <type_traits>

#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::core {
namespace {

// PDFium hands WriteBlock the record it was given, so the record leads the sink.
struct MemorySink {
  pdf::FPDF_FILEWRITE write;
  std::string* out;
  bool failed;
};
// write_block casts the record's pointer back to the sink, which the language allows for the first
// member of a standard-layout struct.
static_assert(std::is_standard_layout_v<MemorySink>);
static_assert(offsetof(MemorySink, write) == 0);

// Returns 1 to go on and 0 to make PDFium stop the save.
int write_block(pdf::FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  auto* sink = reinterpret_cast<MemorySink*>(self);
  if (size == 0) return 1;
  if (!data) {
    sink->failed = true;
    return 0;
  }
  // No exception may unwind into PDFium.
  try {
    sink->out->append(static_cast<const char*>(data), size);
    return 1;
  } catch (...) {
    sink->failed = true;
    return 0;
  }
}

}  // namespace

Result<std::string> save_to_bytes(pdf::FPDF_DOCUMENT document, std::optional<int> version,
                                  const pdf::PdfiumLock&) {
  std::string out;
  // The leading 1 is the version of PDFium's record layout, not of the PDF file.
  MemorySink sink{{1, &write_block}, &out, false};
  if (!document) return fail(pdf::core_error_from_pdfium(pdf::unknown_failure()));
  const pdf::FPDF_BOOL ok = version ? pdf::api().FPDF_SaveWithVersion(document, &sink.write, 0, *version)
                                    : pdf::api().FPDF_SaveAsCopy(document, &sink.write, 0);
  if (!ok || sink.failed) return fail(pdf::core_error_from_pdfium(pdf::unknown_failure()));
  return out;
}

Result<std::string> save_to_bytes(const pdf::PdfDocument& document, const pdf::PdfiumLock& lock) {
  return save_to_bytes(document.get(), document.output_version(), lock);
}

}  // namespace quorvan::core
