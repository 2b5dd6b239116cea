#pragma once
// The digital-signature entries of an open document: the reason and signing time of each signature.

#include <optional>
#include <string>
#include <vector>

#include "base/json/json_write.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::core {

struct SignatureInfo {
  std::optional<std::string> reason;
  std::optional<std::string> signed_at;  // the PDF date text as stored ("D:2021..."), not parsed
};

// One entry per signature, in signature index order; when the form lists none, the signed fields only the
// pages' widgets hold (widget_signatures.h). Takes PDFIUM_LOCK itself; cannot fail (no signature: an empty
// list).
std::vector<SignatureInfo> document_signatures_of(OwnedDocument& doc);

}  // namespace quorvan::core

template <>
struct quorvan::json::Fields<quorvan::core::SignatureInfo> {
  using T = quorvan::core::SignatureInfo;
  static constexpr auto list = std::make_tuple(field("reason", &T::reason), field("signedAt", &T::signed_at));
};
