#include "pdf-core/plan/phases/phases.h"

#include <cstddef>
#include <optional>
#include <type_traits>

#include "pdf-core/forms/button_state_repair.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/plan/button_fields.h"

namespace quorvan::plan {
namespace pdf = core::pdf;
using core::CoreError;
using core::fail;
using core::Status;

namespace {

// PDFium hands WriteBlock the record it was given, so the record leads the sink.
struct WriterSink {
  pdf::FPDF_FILEWRITE write;
  const ByteSink* sink;
  std::optional<CoreError> error;
};
static_assert(std::is_standard_layout_v<WriterSink>);
static_assert(offsetof(WriterSink, write) == 0);

int write_block(pdf::FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  auto* s = reinterpret_cast<WriterSink*>(self);
  if (s->error) return 0;
  if (size == 0) return 1;
  if (!data) {
    s->error = pdf::pdfium_refused();
    return 0;
  }
  // No exception may unwind into PDFium.
  try {
    auto st = (*s->sink)(std::string_view(static_cast<const char*>(data), size));
    if (!st) {
      s->error = st.error();
      return 0;
    }
    return 1;
  } catch (...) {
    s->error = pdf::pdfium_refused();
    return 0;
  }
}

}  // namespace

Status save_to_writer(const pdf::PdfDocument& document, const ByteSink& sink, const pdf::PdfiumLock&) {
  WriterSink s{{1, &write_block}, &sink, std::nullopt};
  if (!document) return fail(pdf::pdfium_refused());
  const auto version = document.output_version();
  const pdf::FPDF_BOOL ok = version ? pdf::api().FPDF_SaveWithVersion(document.get(), &s.write, 0, *version)
                                    : pdf::api().FPDF_SaveAsCopy(document.get(), &s.write, 0);
  if (s.error) return fail(*s.error);
  if (!ok) return fail(pdf::pdfium_refused());
  return {};
}

Status write_output(const pdf::PdfDocument& output, const ButtonFills& buttons, OutputFile& file,
                    const pdf::PdfiumLock& lock) {
  if (!buttons.any) {
    return save_to_writer(output, [&](std::string_view block) { return file.write(block); }, lock);
  }
  std::string buffer;
  auto st = save_to_writer(
      output,
      [&](std::string_view block) -> Status {
        buffer.append(block);
        return {};
      },
      lock);
  if (!st) return st;
  core::fix_button_states(buffer);
  if (auto settled = settle_button_fields(buffer, buttons.radios); !settled) return settled;
  if (core::button_states_unresolved(buffer)) {
    return fail(error_unresolved_buttons());
  }
  return file.write(buffer);
}

}  // namespace quorvan::plan
