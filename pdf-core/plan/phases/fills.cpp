/*
 * Goes through every widget of the output's form and matches its field name against the plan's
 * fills. Text values are written at once, while check boxes and radio buttons only get a mark,
 * which ButtonFills lets a later step settle in the saved bytes. Names are struck from `unfilled`
 * as widgets are filled, and a name left at the end fails the whole call.
 */
#include "pdf-core/plan/phases/phases.h"

#include <algorithm>
#include <set>

#include "base/text/text_format.h"
#include "pdf-core/forms/button_fields.h"
#include "pdf-core/forms/option_labels.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/pdf/read_text.h"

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

std::optional<std::string> field_name(pdf::FPDF_FORMHANDLE form, pdf::FPDF_ANNOTATION a, const pdf::PdfiumLock& lock) {
  return pdf::read_utf16([&](unsigned char* buf, unsigned long len) {
    return pdf::api(lock).FPDFAnnot_GetFormFieldName(form, a, reinterpret_cast<pdf::FPDF_WCHAR*>(buf), len);
  });
}

}  // namespace

core::Result<ButtonFills> fill_fields(pdf::PdfDocument& output, const std::vector<FieldFill>& fills,
                                      const pdf::PdfiumLock& lock) {
  // A set, so a name given twice counts once; the search below takes the first fill of that name.
  std::set<std::string> unfilled;
  for (const auto& f : fills) unfilled.insert(f.name);
  ButtonFills out;
  // Runs parallel to out.radios: both grow together, so one index `g` serves the two.
  std::vector<std::size_t> radio_widgets;  // per radio group, the widgets marked so far
  const pdf::FPDF_FORMHANDLE form = output.form();
  const int pages = output.page_count(lock);
  // Without a form the loop does not run, and any requested fill then ends in the missing-field
  // error below.
  for (int p = 0; form && p < pages; ++p) {
    pdf::Page page = pdf::load_page(output.get(), p, lock);
    if (!page) return fail(pdf::pdfium_refused());
    const int annots = pdf::api(lock).FPDFPage_GetAnnotCount(page.get());
    for (int i = 0; i < annots; ++i) {
      pdf::Annot a{pdf::api(lock).FPDFPage_GetAnnot(page.get(), i)};
      if (!a) continue;
      if (pdf::api(lock).FPDFAnnot_GetSubtype(a.get()) != kAnnotWidget) continue;
      const int type = pdf::api(lock).FPDFAnnot_GetFormFieldType(form, a.get());
      if (type == -1) continue;
      auto name = field_name(form, a.get(), lock);
      if (!name) continue;
      const FieldFill* fill = nullptr;
      for (const auto& f : fills) {
        if (f.name == *name) {
          fill = &f;
          break;
        }
      }
      if (!fill) continue;
      const int flags = pdf::api(lock).FPDFAnnot_GetFormFieldFlags(form, a.get());
      // Read-only is checked only for fields the plan fills; others pass untouched.
      if (flags & kFlagReadOnly) return fail(CoreError::malformed(base::fill("поле «{}» только для чтения", *name)));
      if (type == kFieldText) {
        const char* key = (flags & kFlagRichText) ? "RV" : "V";
        if (auto st = write_annotation_string(a.get(), key, fill->value, lock); !st) return fail(st.error());
        // A field may have several widgets, on one page or more: each gets the value, but the name
        // is listed once.
        if (std::find(out.text_fields.begin(), out.text_fields.end(), *name) == out.text_fields.end()) {
          out.text_fields.push_back(*name);
        }
      } else if (type == kFieldCheckBox) {
        // Its state and the value of its field are written as names after the save (button_fields.h).
        const std::string mark = core::check_box_mark(fill->value == core::kFillYes);
        if (auto st = write_annotation_string(a.get(), mark.c_str(), "", lock); !st) {
          return fail(st.error());
        }
        // Set for buttons only; text fields are told by `text_fields`.
        out.any = true;
      } else if (type == kFieldRadio) {
        // Which button a value selects needs the on-state names of the whole group, which only the saved
        // bytes tell: the widgets are marked here and settled after the save.
        std::size_t g = 0;
        while (g < out.radios.size() && out.radios[g].field != *name) ++g;
        if (g == out.radios.size()) {
          out.radios.push_back(core::RadioRequest{*name, fill->value});
          radio_widgets.push_back(0);
        }
        // A widget without a label still adds an empty one, so that a label's place equals the
        // widget's number in its mark: the third widget of the second group has labels[2] and
        // radio_mark(1, 2).
        out.radios[g].labels.push_back(core::radio_label(form, a.get(), lock).value_or(""));
        const std::string mark = core::radio_mark(g, radio_widgets[g]++);
        if (auto st = write_annotation_string(a.get(), mark.c_str(), "", lock); !st) {
          return fail(st.error());
        }
        out.any = true;
      } else {
        return fail(CoreError::malformed(base::fill("поле «{}» такого типа заполнить нельзя", *name)));
      }
      // Reached only after a successful write; further widgets of the field erase nothing, which
      // is harmless.
      unfilled.erase(fill->name);
    }
  }
  // Names one missing field, the first in the set's byte order, even when several are missing.
  if (!unfilled.empty()) return fail(CoreError::malformed(base::fill("в документе нет поля «{}»", *unfilled.begin())));
  return out;
}

}  // namespace quorvan::plan
