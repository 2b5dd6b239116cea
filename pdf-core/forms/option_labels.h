#pragma once
// The labels a form field's /Opt gives its options: the entries of a choice field, and the names of a
// radio group's buttons, one entry for each widget in the order of the field's /Kids. Callers hold
// PDFIUM_LOCK.

#include <optional>
#include <string>

#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

// Option `i` of the widget's field; an empty label is read as the empty text, an unreadable one as none.
std::optional<std::string> option_label(pdf::FPDF_FORMHANDLE form, pdf::FPDF_ANNOTATION a, int i,
                                        const pdf::PdfiumLock& lock);

// The label /Opt gives a radio button (a widget of a button field); none when the field has no /Opt entry
// for it, or an empty one.
std::optional<std::string> radio_label(pdf::FPDF_FORMHANDLE form, pdf::FPDF_ANNOTATION a, const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
