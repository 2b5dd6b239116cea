#pragma once
// The interactive form of a document as the form panel lists it: one entry per widget. The widgets of a
// radio group each carry the group's choices, their buttons' on-state names, and the chosen one as value.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json_write.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::core {

// The texts a check box reads as, the same the edit plan's fills write.
inline constexpr const char* kFieldOn = "да";
inline constexpr const char* kFieldOff = "";

struct FormField {
  std::string name;  // full name, parents joined by "."; empty when there is none
  bool required = false;
  std::string kind;  // "text", "checkbox", "radio", "comboBox", "listBox", "pushButton", "signature", "unknown"
  std::uint64_t page = 0;
  float x = 0, y = 0, width = 0, height = 0;  // points from the page's visible origin, unrotated page
  std::optional<std::string> value;           // a radio button: its group's chosen name, empty for none
  std::vector<std::string> options;           // a radio button: its group's on-state names in document order
  bool read_only = false;
  bool multiline = false;
};

// The kind named for PDFium's form-field type.
const char* form_field_kind(int type);

// Every widget of every page in page order, then in the page's annotation order. A page that cannot
// be loaded is passed over and the walk goes on. Takes PDFIUM_LOCK itself; never fails.
std::vector<FormField> form_fields_of(OwnedDocument& doc);

}  // namespace quorvan::core

template <>
struct quorvan::json::Fields<quorvan::core::FormField> {
  using T = quorvan::core::FormField;
  static constexpr auto list =
      std::make_tuple(field("name", &T::name), field("required", &T::required), field("kind", &T::kind),
                      field("page", &T::page), field("x", &T::x), field("y", &T::y), field("width", &T::width),
                      field("height", &T::height), field("value", &T::value), field("options", &T::options),
                      field("readOnly", &T::read_only), field("multiline", &T::multiline));
};
