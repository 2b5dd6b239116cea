#include "pdf-core/forms/form_fields.h"

#include <algorithm>
#include <map>

#include "pdf-core/save/qpdf_bytes.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/forms/option_labels.h"
#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdf/read_text.h"
#include "pdf-core/pdf/rect.h"

namespace quorvan::core {
namespace {

constexpr int kAnnotWidget = 20;
// FPDF_OBJECT_* values of FPDFAnnot_GetValueType that carry text.
constexpr int kObjectString = 3;
constexpr int kObjectName = 4;
constexpr int kObjectStream = 7;

constexpr int kFlagReadOnly = 1;
constexpr int kFlagRequired = 2;
constexpr int kFlagMultiline = 0x1000;
constexpr int kFlagRichText = 0x2000000;

enum FieldType { Unknown = 0, PushButton, CheckBox, RadioButton, ComboBox, ListBox, TextField, Signature };

// An entry of the widget's dictionary as text; none when absent, not text-like, or empty.
std::optional<std::string> entry_text(pdf::FPDF_ANNOTATION a, const char* key, const pdf::PdfiumLock& lock) {
  if (!pdf::api(lock).FPDFAnnot_HasKey(a, key)) return std::nullopt;
  const int type = pdf::api(lock).FPDFAnnot_GetValueType(a, key);
  if (type != kObjectString && type != kObjectName && type != kObjectStream) return std::nullopt;
  return pdf::read_utf16([&](unsigned char* buf, unsigned long len) {
    return pdf::api(lock).FPDFAnnot_GetStringValue(a, key, reinterpret_cast<pdf::FPDF_WCHAR*>(buf), len);
  });
}

std::optional<std::string> field_value(pdf::FPDF_FORMHANDLE form, pdf::FPDF_ANNOTATION a, const pdf::PdfiumLock& lock) {
  unsigned long need = pdf::api(lock).FPDFAnnot_GetFormFieldValue(form, a, nullptr, 0);
  if (need == 0) return std::nullopt;
  if (need <= 2) return std::string();  // only the terminator: an empty value
  auto text = pdf::read_utf16([&](unsigned char* buf, unsigned long len) {
    return pdf::api(lock).FPDFAnnot_GetFormFieldValue(form, a, reinterpret_cast<pdf::FPDF_WCHAR*>(buf), len);
  });
  return text ? text : std::optional<std::string>(std::string());
}

std::string field_name(pdf::FPDF_FORMHANDLE form, pdf::FPDF_ANNOTATION a, const pdf::PdfiumLock& lock) {
  auto name = pdf::read_utf16([&](unsigned char* buf, unsigned long len) {
    return pdf::api(lock).FPDFAnnot_GetFormFieldName(form, a, reinterpret_cast<pdf::FPDF_WCHAR*>(buf), len);
  });
  return name.value_or(std::string());
}

// `s` is `word`, with or without the leading "/" of a name.
bool strip_slash_equals(std::string_view s, std::string_view word) {
  return s == word || (s.size() == word.size() + 1 && s[0] == '/' && s.substr(1) == word);
}

bool reads_yes(const std::string& s) { return s == "Yes" || s == "/Yes"; }

// A check box's appearance state, when readable, decides alone: any state but Off is on, so a box
// drawn checked under an on-state of its own name ("On", "1") reads checked too. Without one,
// PDFium's checked state or a field value of "Yes" is on.
bool check_box_on(pdf::FPDF_FORMHANDLE form, pdf::FPDF_ANNOTATION a, const pdf::PdfiumLock& lock) {
  if (auto state = entry_text(a, "AS", lock))
    return !state->empty() && *state != "/" && !strip_slash_equals(*state, "Off");
  if (pdf::api(lock).FPDFAnnot_IsChecked(form, a)) return true;
  auto value = field_value(form, a, lock);
  return value && reads_yes(*value);
}

// A radio button is on when PDFium reports it checked, or when the field's value names this
// widget's appearance state. An "Off" state, or no state at all, selects nothing: a group whose
// value is Off, or a button without state and value, is not on.
bool radio_on(pdf::FPDF_FORMHANDLE form, pdf::FPDF_ANNOTATION a, const pdf::PdfiumLock& lock) {
  if (pdf::api(lock).FPDFAnnot_IsChecked(form, a)) return true;
  auto state = entry_text(a, "AS", lock);
  if (!state || strip_slash_equals(*state, "Off")) return false;
  auto value = field_value(form, a, lock);
  if (!value || value->empty()) return false;
  return strip_slash_equals(*value, *state) || strip_slash_equals(*state, *value);
}

struct Choices {
  std::vector<std::string> labels;
  std::optional<std::string> selected;
};

Choices choices(pdf::FPDF_FORMHANDLE form, pdf::FPDF_ANNOTATION a, const pdf::PdfiumLock& lock) {
  Choices out;
  const int count = pdf::api(lock).FPDFAnnot_GetOptionCount(form, a);
  bool found = false;
  for (int i = 0; i < count; ++i) {
    auto label = option_label(form, a, i, lock);
    if (!found && pdf::api(lock).FPDFAnnot_IsOptionSelected(form, a, i)) {
      found = true;
      out.selected = label;
    }
    if (label) out.labels.push_back(std::move(*label));
  }
  return out;
}

// The on-state names of the radio widgets by page and annotation index, read from the file's bytes with
// qpdf: PDFium tells them only through a view of the page, and making one redraws other fields of the
// open document. Empty when the bytes cannot be read.
std::map<std::pair<int, int>, std::string> radio_on_states(const OwnedDocument& doc) {
  std::map<std::pair<int, int>, std::string> out;
  auto bytes = opened_bytes_of(doc);
  if (!bytes) return out;
  try {
    QPDF q;
    read_qpdf(q, *bytes, doc.password);
    int p = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
      QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
      const int count = annots.isArray() ? annots.getArrayNItems() : 0;
      for (int i = 0; i < count; ++i) {
        QPDFObjectHandle a = annots.getArrayItem(i);
        QPDFObjectHandle ap = a.isDictionary() ? a.getKey("/AP") : QPDFObjectHandle::newNull();
        QPDFObjectHandle normal = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle::newNull();
        if (!normal.isDictionary()) continue;
        for (const std::string& key : normal.getKeys())
          if (key != "/Off" && key.size() > 1) {
            out[{p, i}] = key.substr(1);
            break;
          }
      }
      ++p;
    }
  } catch (...) {
    out.clear();
  }
  return out;
}

// Each radio group's choices, in document order without repeats, and its chosen one, set on every widget
// of the group. `names` holds each button's choice: its /Opt label, else its on-state name.
void gather_radio_groups(std::vector<FormField>& fields, const std::vector<std::optional<std::string>>& names,
                         const std::vector<bool>& on) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].kind != "radio" || !fields[i].options.empty()) continue;
    std::vector<std::string> options;
    std::string chosen;
    for (std::size_t k = i; k < fields.size(); ++k) {
      if (fields[k].kind != "radio" || fields[k].name != fields[i].name) continue;
      const std::string& value = names[k].value_or("");
      if (!value.empty() && std::find(options.begin(), options.end(), value) == options.end()) options.push_back(value);
      if (on[k] && chosen.empty()) chosen = value;
    }
    for (std::size_t k = i; k < fields.size(); ++k) {
      if (fields[k].kind != "radio" || fields[k].name != fields[i].name) continue;
      fields[k].options = options;
      fields[k].value = chosen;
    }
  }
}

}  // namespace

const char* form_field_kind(int type) {
  switch (type) {
    case PushButton:
      return "pushButton";
    case CheckBox:
      return "checkbox";
    case RadioButton:
      return "radio";
    case ComboBox:
      return "comboBox";
    case ListBox:
      return "listBox";
    case TextField:
      return "text";
    case Signature:
      return "signature";
    default:
      return "unknown";
  }
}

std::vector<FormField> form_fields_of(OwnedDocument& doc) {
  std::vector<FormField> out;
  std::vector<std::optional<std::string>> names;                     // per entry, a radio button's choice
  std::vector<bool> on;                                              // per entry, a radio button is on
  std::optional<std::map<std::pair<int, int>, std::string>> states;  // read at the first radio button
  pdf::PdfiumLock lock;
  pdf::FPDF_FORMHANDLE form = doc.document.form();
  if (!form) return out;
  const int pages = doc.document.page_count(lock);
  for (int p = 0; p < pages; ++p) {
    pdf::Page page = pdf::load_page(doc.document.get(), p, lock);
    if (!page) continue;
    const Point origin = visible_origin(page.get(), lock);
    const int count = pdf::api(lock).FPDFPage_GetAnnotCount(page.get());
    for (int i = 0; i < count; ++i) {
      pdf::Annot a(pdf::api(lock).FPDFPage_GetAnnot(page.get(), i));
      if (!a) break;
      if (pdf::api(lock).FPDFAnnot_GetSubtype(a.get()) != kAnnotWidget) continue;
      const int type = pdf::api(lock).FPDFAnnot_GetFormFieldType(form, a.get());
      if (type == -1) continue;
      pdf::FS_RECTF rect{};
      if (!pdf::api(lock).FPDFAnnot_GetRect(a.get(), &rect)) continue;

      FormField f;
      f.kind = form_field_kind(type);
      f.name = field_name(form, a.get(), lock);
      const int flags = pdf::api(lock).FPDFAnnot_GetFormFieldFlags(form, a.get());
      switch (type) {
        case TextField:
          f.value = (flags & kFlagRichText) ? entry_text(a.get(), "RV", lock) : field_value(form, a.get(), lock);
          break;
        case CheckBox:
          f.value = check_box_on(form, a.get(), lock) ? kFieldOn : kFieldOff;
          break;
        case RadioButton:
          break;
        case ComboBox:
        case ListBox: {
          Choices c = choices(form, a.get(), lock);
          f.value = std::move(c.selected);
          f.options = std::move(c.labels);
          break;
        }
        default:
          break;
      }
      const pdf::Rect r = pdf::normalized(rect.left, rect.bottom, rect.right, rect.top);
      f.x = r.left - origin.x;
      f.y = r.bottom - origin.y;
      f.width = r.right - r.left;
      f.height = r.top - r.bottom;
      f.page = static_cast<std::uint64_t>(p);
      f.required = (flags & kFlagRequired) != 0;
      f.read_only = (flags & kFlagReadOnly) != 0;
      f.multiline = type == TextField && (flags & kFlagMultiline) != 0;
      std::optional<std::string> on_state;
      if (type == RadioButton) {
        if (!states) states = radio_on_states(doc);
        if (auto it = states->find({p, i}); it != states->end()) on_state = it->second;
      }
      // A button drawn in its on-state is on, whatever the field's /Opt makes PDFium read as its value.
      const auto state = on_state ? entry_text(a.get(), "AS", lock) : std::nullopt;
      on.push_back(type == RadioButton &&
                   (radio_on(form, a.get(), lock) || (state && strip_slash_equals(*state, *on_state))));
      // The group is offered by its /Opt labels where the field has them; the save finds the button by either.
      std::optional<std::string> label = type == RadioButton ? radio_label(form, a.get(), lock) : std::nullopt;
      names.push_back(label ? std::move(label) : std::move(on_state));
      out.push_back(std::move(f));
    }
  }
  gather_radio_groups(out, names, on);
  return out;
}

}  // namespace quorvan::core
