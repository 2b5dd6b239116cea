#include "pdf-core/save/qpdf_bytes.h"

#include <qpdf/QPDFWriter.hh>

namespace quorvan::core {

void read_qpdf(QPDF& pdf, std::string_view bytes, const std::optional<std::string>& password) {
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("document", bytes.data(), bytes.size(), password ? password->c_str() : nullptr);
}

std::string write_qpdf(QPDF& pdf, const std::string& min_version) {
  QPDFWriter w(pdf);
  w.setOutputMemory();
  w.setObjectStreamMode(qpdf_o_disable);
  // Streams already encoded pass through as they are (decoding and encoding every page again costs minutes
  // on a large document, and a damaged stream stays as its source had it); new ones are compressed.
  w.setDecodeLevel(qpdf_dl_none);
  w.setCompressStreams(true);
  if (!min_version.empty()) w.setMinimumPDFVersion(min_version);
  w.write();
  auto buffer = w.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::optional<std::string> string_value_of(QPDFObjectHandle dict, const char* key) {
  QPDFObjectHandle v = dict.getKey(key);
  if (!v.isString()) return std::nullopt;
  return v.getUTF8Value();
}

}  // namespace quorvan::core
