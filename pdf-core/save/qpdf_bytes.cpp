/*
 * Reads and writes documents through qpdf in memory and runs a list of steps over them as one
 * session. rewrite_with_steps gives leaving_out_failed_steps a session that reads the saved bytes,
 * applies the steps and writes once; when a step throws, that loop marks it skipped and calls the
 * session anew. Each session starts from a fresh reading, so the changes of a failed step die with
 * its QPDF object. NewObjects supplies the steps with new objects, from set-aside numbers while
 * they last.
 */
#include "pdf-core/save/qpdf_bytes.h"

#include <algorithm>

#include <qpdf/QPDFWriter.hh>

namespace quorvan::core {

void read_qpdf(QPDF& pdf, std::string_view bytes, const std::optional<std::string>& password) {
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("document", bytes.data(), bytes.size(), password ? password->c_str() : nullptr);
}

std::string write_qpdf(QPDF& pdf, const std::string& min_version, std::span<const WriterSetting> settings) {
  QPDFWriter w(pdf);
  w.setOutputMemory();
  w.setObjectStreamMode(qpdf_o_disable);
  // Streams already encoded pass through as they are (decoding and encoding every page again costs minutes
  // on a large document, and a damaged stream stays as its source had it); new ones are compressed.
  w.setDecodeLevel(qpdf_dl_none);
  w.setCompressStreams(true);
  if (!min_version.empty()) w.setMinimumPDFVersion(min_version);
  // Settings come after the defaults, so a step can override them, and before write, after which
  // they would have no effect.
  for (const WriterSetting& setting : settings) setting(w);
  w.write();
  auto buffer = w.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::optional<std::string> leaving_out_failed_steps(std::span<const QpdfStep> steps, PassWarnings* warnings,
                                                    const StepSession& session) noexcept {
  std::vector<bool> skipped(steps.size(), false);
  // Each failure takes out one step, so 3 steps need at most 4 sessions, the last with all of them
  // skipped.
  for (std::size_t tries = 0; tries <= steps.size(); ++tries) {
    std::optional<FailedStep> failed;
    try {
      auto out = session(skipped, failed);
      // None without a failed step is final too: the session had nothing to write, and no warning
      // is added.
      if (!failed) return out;
    } catch (const std::exception& e) {
      for (std::size_t i = 0; i < steps.size(); ++i)
        if (!skipped[i]) warn(warnings, steps[i].step, e);
      return std::nullopt;
    }
    if (warnings) warnings->add(steps[failed->step].step, failed->reason);
    skipped[failed->step] = true;
  }
  return std::nullopt;
}

bool all_appendable(std::span<const QpdfStep> steps) {
  return std::all_of(steps.begin(), steps.end(), [](const QpdfStep& s) { return s.appendable; });
}

std::optional<std::string> rewrite_with_steps(std::string_view saved, std::span<const QpdfStep> steps,
                                              const std::optional<std::string>& password,
                                              PassWarnings* warnings) noexcept {
  return leaving_out_failed_steps(
      steps, warnings,
      [&](const std::vector<bool>& skipped, std::optional<FailedStep>& failed) -> std::optional<std::string> {
        QPDF q;
        read_qpdf(q, saved, password);
        NewObjects made(q);
        bool any = false;
        std::vector<WriterSetting> settings;
        for (std::size_t i = 0; i < steps.size(); ++i) {
          if (skipped[i]) continue;
          try {
            std::vector<QPDFObjGen> changed;
            // A step that changed nothing gets no say in the write, so its writing setting is not
            // collected.
            if (!steps[i].change(q, made, changed)) continue;
            any = true;
            if (steps[i].writing) settings.push_back(steps[i].writing);
          } catch (const std::exception& e) {
            failed = FailedStep{i, e.what()};
            return std::nullopt;
          }
        }
        if (!any) return std::nullopt;
        return write_qpdf(q, {}, settings);
      });
}

QPDFObjectHandle NewObjects::object(QPDFObjectHandle direct) {
  // Once the set-aside range is used up, or when there was none, qpdf picks the number.
  if (!has_number()) return q_.makeIndirectObject(direct);
  const QPDFObjGen og(next_++, 0);
  q_.replaceObject(og, direct);
  return q_.getObject(og);
}

QPDFObjectHandle NewObjects::stream(const std::string& data) {
  if (!has_number()) return q_.newStream(data);
  QPDFObjectHandle stream = q_.getObjectByID(next_++, 0);
  stream.replaceDict(QPDFObjectHandle::newDictionary());
  // The null filter and parameters mark the data as unencoded, which lets the writer compress it.
  stream.replaceStreamData(data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  return stream;
}

std::optional<std::string> string_value_of(QPDFObjectHandle dict, const char* key) {
  QPDFObjectHandle v = dict.getKey(key);
  if (!v.isString()) return std::nullopt;
  return v.getUTF8Value();
}

}  // namespace quorvan::core
