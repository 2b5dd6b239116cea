/*
 * Compares a written PDF with what its sources had, and rewrites it through a qpdf step when its
 * header version is too low or its trailer names an information dictionary that cannot be found.
 * The version is judged when the step is built, the dictionary when the step runs on the opened
 * document.
 */
#include "pdf-core/save/written_mend.h"

#include <qpdf/QPDFWriter.hh>

namespace quorvan::core {

// The fixed digit, dot, digit form lets versions be compared as strings: "1.4" < "1.7" < "2.0". An
// empty result sorts below them all, so a copy without a readable header counts as lower than any
// wanted version.
std::string header_version(std::string_view head) {
  const std::size_t at = head.substr(0, 1024).find("%PDF-");
  if (at == std::string_view::npos || at + 8 > head.size()) return {};
  const std::string_view v = head.substr(at + 5, 3);
  if (v[0] < '1' || v[0] > '9' || v[1] != '.' || v[2] < '0' || v[2] > '9') return {};
  return std::string(v);
}

namespace {

constexpr std::string_view kStep = "версия и сведения о документе";

}  // namespace

QpdfStep written_mend_step(std::string_view written, std::string wanted_version,
                           std::function<std::string_view()> info_source) {
  const bool lower = !wanted_version.empty() && header_version(written) < wanted_version;
  QpdfStep step{kStep, [written, lower, info_source](QPDF& out, NewObjects&, std::vector<QPDFObjGen>&) {
                  QPDFObjectHandle trailer = out.getTrailer();
                  // qpdf reads a reference to a missing object as no entry at all, so the trailer's text tells.
                  const std::size_t last_trailer = written.rfind("trailer");
                  const bool lost_info = !trailer.getKey("/Info").isDictionary() &&
                                         last_trailer != std::string_view::npos &&
                                         written.find("/Info", last_trailer) != std::string_view::npos;
                  // A low version alone still reports true, though no object has changed.
                  if (!lost_info) return lower;
                  // Removed before the source is tried, so a source that is empty or has no
                  // dictionary leaves no dangling reference behind.
                  trailer.removeKey("/Info");
                  // The source's bytes are asked for only here, once the loss is certain.
                  const std::string_view source = info_source ? info_source() : std::string_view();
                  if (!source.empty()) {
                    QPDF src;
                    read_qpdf(src, source);
                    QPDFObjectHandle info = src.getTrailer().getKey("/Info");
                    if (info.isDictionary()) trailer.replaceKey("/Info", out.copyForeignObject(info));
                  }
                  return true;
                }};
  if (lower) step.writing = [wanted_version](QPDFWriter& w) { w.setMinimumPDFVersion(wanted_version); };
  // The information dictionary is the trailer's, which an update carries too; the version is the header's.
  step.appendable = !lower;
  return step;
}

std::optional<std::string> mend_written_copy(std::string_view written, const std::string& wanted_version,
                                             const std::function<std::string_view()>& info_source,
                                             PassWarnings* warnings) noexcept {
  const QpdfStep steps[] = {written_mend_step(written, wanted_version, info_source)};
  return rewrite_with_steps(written, steps, std::nullopt, warnings);
}

}  // namespace quorvan::core
