#pragma once
// Document properties: the information entries and the file version of an open document.

#include <optional>
#include <string>

#include "base/json/json_write.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::core {

// Every member is a text, empty when the entry is missing, unreadable or blank.
struct DocumentMeta {
  std::string title;
  std::string author;
  std::string subject;
  std::string keywords;
  std::string creator;
  std::string producer;
  std::string created;   // CreationDate, the raw PDF date text
  std::string modified;  // ModDate, the raw PDF date text
  std::string version;   // "1.7" and the like
};

// The entries trimmed of Unicode white space, and the header version. Takes PDFIUM_LOCK itself; loads no
// page and changes nothing. Cannot fail.
DocumentMeta document_meta_of(OwnedDocument& doc);

// "{v / 10}.{v % 10}" for a version PDFium reported; empty when it reported none or v <= 0.
std::string version_text(std::optional<int> v);

}  // namespace quorvan::core

template <>
struct quorvan::json::Fields<quorvan::core::DocumentMeta> {
  using T = quorvan::core::DocumentMeta;
  static constexpr auto list =
      std::make_tuple(field("title", &T::title), field("author", &T::author), field("subject", &T::subject),
                      field("keywords", &T::keywords), field("creator", &T::creator), field("producer", &T::producer),
                      field("created", &T::created), field("modified", &T::modified), field("version", &T::version));
};
