#include "pdf-core/reading/widget_signatures.h"

#include <set>

#include "pdf-core/save/qpdf_bytes.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace quorvan::core {
namespace {

using Handle = QPDFObjectHandle;
constexpr int kMaxFieldDepth = 32;

// The signature value of the field `widget` belongs to; a null handle when it is no signed signature field.
Handle signature_value_of(Handle widget) {
  std::set<QPDFObjGen> seen;
  Handle value = Handle::newNull();
  bool signature = false;
  Handle node = widget;
  for (int depth = 0; depth < kMaxFieldDepth && node.isDictionary(); ++depth) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
    if (value.isNull() && node.hasKey("/V")) value = node.getKey("/V");
    if (node.hasKey("/FT")) {
      signature = node.getKey("/FT").isNameAndEquals("/Sig");
      break;
    }
    node = node.getKey("/Parent");
  }
  if (!signature || !value.isDictionary() || !value.getKey("/ByteRange").isArray()) return Handle::newNull();
  return value;
}

}  // namespace

std::vector<SignatureInfo> widget_signatures_in_bytes(std::string_view bytes,
                                                      const std::optional<std::string>& password) {
  std::vector<SignatureInfo> out;
  // A signature's /ByteRange has to lie in the file's own bytes (the signed ranges leave out its
  // /Contents), never inside a compressed object stream, so a file without the word has none.
  if (bytes.find("/ByteRange") == std::string_view::npos) return out;
  try {
    QPDF q;
    read_qpdf(q, bytes, password);
    std::set<QPDFObjGen> listed;
    for (auto& page : QPDFPageDocumentHelper(q).getAllPages()) {
      Handle annots = page.getObjectHandle().getKey("/Annots");
      if (!annots.isArray()) continue;
      for (Handle a : annots.getArrayAsVector()) {
        if (!a.isDictionary() || !a.getKey("/Subtype").isNameAndEquals("/Widget")) continue;
        Handle v = signature_value_of(a);
        if (v.isNull()) continue;
        if (v.isIndirect() && !listed.insert(v.getObjGen()).second) continue;
        SignatureInfo info;
        info.reason = string_value_of(v, "/Reason");
        if (info.reason && info.reason->empty()) info.reason.reset();
        info.signed_at = string_value_of(v, "/M");
        out.push_back(std::move(info));
      }
    }
  } catch (const std::exception&) {
    out.clear();
  }
  return out;
}

}  // namespace quorvan::core
