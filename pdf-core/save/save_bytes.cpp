#include "pdf-core/save/save_bytes.h"

#include <cerrno>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::core {
namespace {

// PDFium hands WriteBlock the record it was given, so the record leads the sink.
struct WriterSink {
  pdf::FPDF_FILEWRITE write;
  const ByteSink* sink;
  std::optional<CoreError> error;
};
static_assert(std::is_standard_layout_v<WriterSink>);
static_assert(offsetof(WriterSink, write) == 0);

// No exception may unwind into PDFium: a sink's own failures are values, and the buffers' growth, the one
// thing that throws, fails the save as a lack of memory.
int write_block(pdf::FPDF_FILEWRITE* self, const void* data, unsigned long size) noexcept {
  auto* s = reinterpret_cast<WriterSink*>(self);
  if (s->error) return 0;
  if (size == 0) return 1;
  if (!data) {
    s->error = pdf::pdfium_refused();
    return 0;
  }
  try {
    auto st = (*s->sink)(std::string_view(static_cast<const char*>(data), size));
    if (!st) {
      s->error = st.error();
      return 0;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    s->error = CoreError::io_errno(ENOMEM);
    return 0;
  } catch (const std::length_error&) {
    s->error = CoreError::io_errno(ENOMEM);
    return 0;
  }
}

}  // namespace

Status save_into(pdf::FPDF_DOCUMENT document, std::optional<int> version, pdf::FPDF_DWORD flags, const ByteSink& sink,
                 const pdf::PdfiumLock& lock) {
  WriterSink s{{1, &write_block}, &sink, std::nullopt};
  if (!document) return fail(pdf::pdfium_refused());
  const pdf::FPDF_BOOL ok = version ? pdf::api(lock).FPDF_SaveWithVersion(document, &s.write, flags, *version)
                                    : pdf::api(lock).FPDF_SaveAsCopy(document, &s.write, flags);
  if (s.error) return fail(*s.error);
  if (!ok) return fail(pdf::pdfium_refused());
  return {};
}

Result<std::string> save_to_bytes(pdf::FPDF_DOCUMENT document, std::optional<int> version,
                                  const pdf::PdfiumLock& lock) {
  std::string out;
  auto st = save_into(
      document, version, 0,
      [&](std::string_view block) -> Status {
        out.append(block);
        return {};
      },
      lock);
  if (!st) return fail(st.error());
  return out;
}

Result<std::string> save_to_bytes(const pdf::PdfDocument& document, const pdf::PdfiumLock& lock) {
  return save_to_bytes(document.get(), document.output_version(), lock);
}

}  // namespace quorvan::core
