#include "pdf-core/save/encryption_copy.h"

#include <memory>

#include <qpdf/QPDFWriter.hh>

#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/syntax/raw_xref.h"

namespace quorvan::core {

QpdfStep source_encryption_step(std::string_view source, const std::optional<std::string>& password) {
  // The source read by the change, for the write that copies its encryption after it.
  auto from = std::make_shared<std::unique_ptr<QPDF>>();
  // A source that names no encryption leaves the file as it is, which an update does as well as a rewrite.
  const bool plain = source.find("/Encrypt") == std::string_view::npos;
  return {"шифрование, как у исходного файла",
          [source, password, from, plain](QPDF& out, NewObjects&, std::vector<QPDFObjGen>&) {
            from->reset();
            if (plain || out.isEncrypted()) return false;
            auto read = std::make_unique<QPDF>();
            read_qpdf(*read, source, password);
            if (!read->isEncrypted()) {
              // An update whose trailer left /Encrypt out still leaves the file encrypted as PDFium reads it:
              // its passwords and key are those of the revision that last named it.
              const auto revision = raw::revision_naming_encrypt(source);
              if (!revision) return false;
              read = std::make_unique<QPDF>();
              read_qpdf(*read, *revision, password);
              if (!read->isEncrypted()) return false;
            }
            *from = std::move(read);
            return true;
          },
          [from](QPDFWriter& w) {
            w.copyEncryptionParameters(**from);
            // The hand-written packing (object_streams.h) leaves an encrypted file as it is: qpdf packs it here.
            w.setObjectStreamMode(qpdf_o_generate);
          },
          plain};
}

std::optional<std::string> encrypted_like(std::string_view written, std::string_view source,
                                          const std::optional<std::string>& password, PassWarnings* warnings) noexcept {
  const QpdfStep steps[] = {source_encryption_step(source, password)};
  return rewrite_with_steps(written, steps, std::nullopt, warnings);
}

}  // namespace quorvan::core
