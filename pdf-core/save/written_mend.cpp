#include "pdf-core/save/written_mend.h"

#include "pdf-core/save/qpdf_bytes.h"

namespace quorvan::core {

std::string header_version(std::string_view head) {
  const std::size_t at = head.substr(0, 1024).find("%PDF-");
  if (at == std::string_view::npos || at + 8 > head.size()) return {};
  const std::string_view v = head.substr(at + 5, 3);
  if (v[0] < '1' || v[0] > '9' || v[1] != '.' || v[2] < '0' || v[2] > '9') return {};
  return std::string(v);
}

std::optional<std::string> mend_written_copy(std::string_view written, const std::string& wanted_version,
                                             const std::function<std::string_view()>& info_source,
                                             PassWarnings* warnings) noexcept {
  try {
    QPDF out;
    read_qpdf(out, written);
    QPDFObjectHandle trailer = out.getTrailer();
    // qpdf reads a reference to a missing object as no entry at all, so the trailer's text tells.
    const std::size_t last_trailer = written.rfind("trailer");
    const bool lost_info = !trailer.getKey("/Info").isDictionary() && last_trailer != std::string_view::npos &&
                           written.find("/Info", last_trailer) != std::string_view::npos;
    const bool lower = !wanted_version.empty() && header_version(written) < wanted_version;
    if (!lost_info && !lower) return std::nullopt;
    if (lost_info) {
      trailer.removeKey("/Info");
      const std::string_view source = info_source ? info_source() : std::string_view();
      if (!source.empty()) {
        QPDF src;
        read_qpdf(src, source);
        QPDFObjectHandle info = src.getTrailer().getKey("/Info");
        if (info.isDictionary()) trailer.replaceKey("/Info", out.copyForeignObject(info));
      }
    }
    return write_qpdf(out, wanted_version);
  } catch (const std::exception& e) {
    warn(warnings, "версия и сведения о документе", e);
    return std::nullopt;
  }
}

}  // namespace quorvan::core
