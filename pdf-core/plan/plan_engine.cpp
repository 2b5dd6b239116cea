#include "pdf-core/plan/plan_engine.h"

#include <cstddef>
#include <optional>
#include <set>
#include <type_traits>
#include <vector>

#include "pdf-core/crop_numbering.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/pdf/utf16.h"
#include "pdf-core/pdf_date.h"
#include "pdf-core/plan/button_fields.h"
#include "pdf-core/plan/engine_adapters.h"
#include "pdf-core/plan/fault_hook.h"
#include "pdf-core/plan/plan_phases.h"
#include "pdf-core/util/text_format.h"

namespace quorvan::plan {
namespace pdf = core::pdf;
using core::CoreError;
using core::fail;
using core::Status;

namespace {

constexpr int kAnnotWidget = 20;
constexpr int kFieldCheckBox = 2;
constexpr int kFieldRadio = 3;
constexpr int kFieldText = 6;
constexpr int kFlagReadOnly = 1;
constexpr int kFlagRichText = 0x2000000;

std::optional<std::string> field_name(pdf::FPDF_FORMHANDLE form, pdf::FPDF_ANNOTATION a) {
  return pdf::read_utf16([&](unsigned char* buf, unsigned long len) {
    return pdf::api().FPDFAnnot_GetFormFieldName(form, a, reinterpret_cast<pdf::FPDF_WCHAR*>(buf), len);
  });
}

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

Status write_annotation_string(pdf::FPDF_ANNOTATION annot, const char* key, std::string_view text,
                               const pdf::PdfiumLock&) {
  if (std::string_view(key) != "M") {
    std::u16string date = pdf::encode_utf16(core::current_pdf_date());
    if (!pdf::api().FPDFAnnot_SetStringValue(annot, "M", reinterpret_cast<pdf::FPDF_WIDESTRING>(date.c_str()))) {
      return fail(pdf::pdfium_refused());
    }
  }
  std::u16string value = pdf::encode_utf16(text);
  if (!pdf::api().FPDFAnnot_SetStringValue(annot, key, reinterpret_cast<pdf::FPDF_WIDESTRING>(value.c_str()))) {
    return fail(pdf::pdfium_refused());
  }
  return {};
}

CoreError error_no_signature(std::uint32_t id) {
  return CoreError::malformed(util::fill("в наборе нет подписи {}", id));
}

CoreError error_rotation(std::size_t page, std::uint16_t degrees) {
  return CoreError::malformed(
      util::fill("страницу {} можно повернуть только на угол, кратный 90°, а не на {}°", page + 1, degrees));
}

Status check_rotations(const std::vector<PlannedPage>& pages) {
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].rotation_deg % 90 != 0) return fail(error_rotation(i, pages[i].rotation_deg));
  }
  return {};
}

Status rotate_pages(pdf::PdfDocument& output, const std::vector<PlannedPage>& pages, const pdf::PdfiumLock&) {
  if (auto st = check_rotations(pages); !st) return st;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].rotation_deg == 0) continue;
    pdf::Page page = i <= INT32_MAX ? pdf::load_page(output.get(), static_cast<int>(i)) : pdf::Page();
    if (!page) return fail(pdf::pdfium_refused());
    int q = pdf::api().FPDFPage_GetRotation(page.get());
    if (q < 0 || q > 3) return fail(pdf::core_error_from_pdfium(pdf::failure("UnknownRotation")));
    // Summed wide: a 16-bit sum would wrap at 65536, which is no multiple of 360.
    const std::uint32_t turn = (static_cast<std::uint32_t>(q) * 90 + pages[i].rotation_deg) % 360 / 90;
    pdf::api().FPDFPage_SetRotation(page.get(), static_cast<int>(turn));
  }
  return {};
}

core::Result<ButtonFills> fill_fields(pdf::PdfDocument& output, const std::vector<FieldFill>& fills,
                                      const pdf::PdfiumLock& lock) {
  std::set<std::string> unfilled;
  for (const auto& f : fills) unfilled.insert(f.name);
  ButtonFills out;
  std::vector<std::size_t> radio_widgets;  // per radio group, the widgets marked so far
  const pdf::FPDF_FORMHANDLE form = output.form();
  const int pages = output.page_count();
  for (int p = 0; form && p < pages; ++p) {
    pdf::Page page = pdf::load_page(output.get(), p);
    if (!page) return fail(pdf::pdfium_refused());
    const int annots = pdf::api().FPDFPage_GetAnnotCount(page.get());
    for (int i = 0; i < annots; ++i) {
      pdf::Annot a{pdf::api().FPDFPage_GetAnnot(page.get(), i)};
      if (!a) continue;
      if (pdf::api().FPDFAnnot_GetSubtype(a.get()) != kAnnotWidget) continue;
      const int type = pdf::api().FPDFAnnot_GetFormFieldType(form, a.get());
      if (type == -1) continue;
      auto name = field_name(form, a.get());
      if (!name) continue;
      const FieldFill* fill = nullptr;
      for (const auto& f : fills) {
        if (f.name == *name) {
          fill = &f;
          break;
        }
      }
      if (!fill) continue;
      const int flags = pdf::api().FPDFAnnot_GetFormFieldFlags(form, a.get());
      if (flags & kFlagReadOnly) return fail(CoreError::malformed(util::fill("поле «{}» только для чтения", *name)));
      if (type == kFieldText) {
        const char* key = (flags & kFlagRichText) ? "RV" : "V";
        if (auto st = write_annotation_string(a.get(), key, fill->value, lock); !st) return fail(st.error());
      } else if (type == kFieldCheckBox) {
        // Its state and the value of its field are written as names after the save (button_fields.h).
        const std::string mark = check_box_mark(fill->value == kFillYes);
        if (auto st = write_annotation_string(a.get(), mark.c_str(), "", lock); !st) {
          return fail(st.error());
        }
        out.any = true;
      } else if (type == kFieldRadio) {
        // Which button a value selects needs the on-state names of the whole group, which only the saved
        // bytes tell: the widgets are marked here and settled after the save.
        std::size_t g = 0;
        while (g < out.radios.size() && out.radios[g].field != *name) ++g;
        if (g == out.radios.size()) {
          out.radios.push_back(RadioRequest{*name, fill->value});
          radio_widgets.push_back(0);
        }
        if (auto st = write_annotation_string(a.get(), radio_mark(g, radio_widgets[g]++).c_str(), "", lock); !st) {
          return fail(st.error());
        }
        out.any = true;
      } else {
        return fail(CoreError::malformed(util::fill("поле «{}» такого типа заполнить нельзя", *name)));
      }
      unfilled.erase(fill->name);
    }
  }
  if (!unfilled.empty()) return fail(CoreError::malformed(util::fill("в документе нет поля «{}»", *unfilled.begin())));
  return out;
}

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

Status apply_edit_plan(const EditPlan& plan, pdf::PdfDocument& output, const SignatureSet& signatures,
                       OutputFile& file, const pdf::PdfiumLock& lock) {
  auto phase = [&](std::string_view step, auto&& run) -> Status {
    if (fault_at(step)) return fail(injected_fault(step));
    return run();
  };
  if (auto st = phase("rotation", [&] { return rotate_pages(output, plan.pages, lock); }); !st) return st;
  ButtonFills buttons;
  if (!plan.fills.empty()) {
    auto st = phase("fills", [&]() -> Status {
      auto r = fill_fields(output, plan.fills, lock);
      if (!r) return fail(r.error());
      buttons = std::move(*r);
      return {};
    });
    if (!st) return st;
  }
  if (!plan.objects.empty()) {
    if (auto st = phase("objects", [&] { return apply_object_edits(output, plan.objects, lock); }); !st) return st;
  }
  if (!plan.markups.empty()) {
    if (auto st = phase("markups", [&] { return apply_markups(output, plan.markups, lock); }); !st) return st;
  }
  if (!plan.annotations.empty()) {
    if (auto st = phase("annotations", [&] { return add_annotations(output, plan.annotations, lock); }); !st) {
      return st;
    }
  }
  if (!plan.inks.empty()) {
    if (auto st = phase("inks", [&] { return inks_phase(output, plan.inks, lock); }); !st) return st;
  }
  if (!plan.callouts.empty()) {
    if (auto st = phase("callouts", [&] { return callouts_phase(output, plan.callouts, lock); }); !st) return st;
  }
  const std::uint64_t n = plan.pages.size();
  if (plan.numbering) {
    if (auto st = phase("numbering", [&] { return core::number_pages(output, *plan.numbering, n, lock); }); !st) {
      return st;
    }
  }
  if (plan.crop) {
    if (auto st = phase("crop", [&] { return core::crop_pages(output, *plan.crop, n, lock); }); !st) return st;
  }
  if (!plan.stamps.empty()) {
    if (auto st = phase("stamps", [&] { return place_stamps(output, plan.stamps, signatures, lock); }); !st) {
      return st;
    }
  }
  return phase("save", [&]() -> Status {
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
    repair_button_states(buffer);
    if (auto settled = settle_button_fields(buffer, buttons.radios); !settled) return settled;
    if (button_states_left(buffer)) {
      return fail(error_unresolved_buttons());
    }
    return file.write(buffer);
  });
}

}  // namespace quorvan::plan
