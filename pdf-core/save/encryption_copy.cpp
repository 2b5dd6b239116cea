#include "pdf-core/save/encryption_copy.h"

#include <qpdf/QPDFWriter.hh>

#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/syntax/raw_xref.h"

namespace quorvan::core {

std::optional<std::string> encrypted_like(std::string_view written, std::string_view source,
                                          const std::optional<std::string>& password, PassWarnings* warnings) noexcept {
  if (source.find("/Encrypt") == std::string_view::npos) return std::nullopt;
  try {
    QPDF newest;
    read_qpdf(newest, source, password);
    // An update whose trailer left /Encrypt out still leaves the file encrypted as PDFium reads it: its
    // passwords and key are those of the revision that last named it.
    std::optional<QPDF> older;
    if (!newest.isEncrypted()) {
      const auto revision = raw::revision_naming_encrypt(source);
      if (!revision) return std::nullopt;
      read_qpdf(older.emplace(), *revision, password);
      if (!older->isEncrypted()) return std::nullopt;
    }
    QPDF& from = older ? *older : newest;
    QPDF out;
    read_qpdf(out, written);
    if (out.isEncrypted()) return std::nullopt;
    QPDFWriter w(out);
    w.setOutputMemory();
    w.setObjectStreamMode(qpdf_o_preserve);
    w.setDecodeLevel(qpdf_dl_none);
    w.copyEncryptionParameters(from);
    w.write();
    auto buffer = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (const std::exception& e) {
    warn(warnings, "шифрование, как у исходного файла", e);
    return std::nullopt;
  }
}

}  // namespace quorvan::core
