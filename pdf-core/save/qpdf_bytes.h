#pragma once
// Documents read and written in memory through qpdf's library, the way the engine's passes over saved bytes
// use it: warnings kept quiet (a damaged source is read as well as qpdf can), objects written out plainly
// with classic cross-reference tables, so that PDFium and the button pass read the result as they read
// PDFium's own output; encoded streams are copied as they are, new ones compressed. qpdf reports failures by
// exceptions; callers catch them.

// qpdf's handles are shared pointers throughout.
#define POINTERHOLDER_TRANSITION 4

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf-core/save/pass_warnings.h"

class QPDFWriter;

namespace quorvan::core {

// Reads `bytes` into `pdf`; `bytes` must outlive it.
void read_qpdf(QPDF& pdf, std::string_view bytes, const std::optional<std::string>& password = std::nullopt);
// The text string under `key` of `dict` as UTF-8; none when it is missing or not a string.
std::optional<std::string> string_value_of(QPDFObjectHandle dict, const char* key);
// What a pass asks of the one write of a whole document beyond the plain one (a version, an encryption).
using WriterSetting = std::function<void(QPDFWriter& w)>;
// The whole document, at least PDF version `min_version` when one is given ("1.7", "2.0"), each of
// `settings` applied to the writer in order.
std::string write_qpdf(QPDF& pdf, const std::string& min_version = {}, std::span<const WriterSetting> settings = {});

// What a session's steps make, numbered where the session says: an update session sets numbers aside past
// the file's own (qpdf_update.h), since qpdf numbers what it makes after reading every object of the file,
// which costs a large file's whole reading for an update of a few objects; elsewhere qpdf numbers them.
class NewObjects {
 public:
  explicit NewObjects(QPDF& q) : q_(q) {}
  // Numbers `first` up to `end` (not included), each an empty stream of `q` until it is used.
  NewObjects(QPDF& q, int first, int end) : q_(q), first_(first), next_(first), end_(end) {}

  // An indirect object made of `direct`, and a new stream of `data` (its dictionary empty).
  QPDFObjectHandle object(QPDFObjectHandle direct);
  QPDFObjectHandle stream(const std::string& data);

  // The set-aside numbers used so far: from `first()` up to `next()`.
  int first() const { return first_; }
  int next() const { return next_; }

 private:
  bool has_number() const { return next_ < end_; }

  QPDF& q_;
  int first_ = 0;
  int next_ = 0;
  int end_ = 0;
};

// One pass of a session over a document read with qpdf: the step's name (for its warning) and its change,
// which makes its objects through `made`, puts what it changed of the file's objects into `changed` (what an
// update writes again) and answers false when it changed nothing. A whole file's session applies `writing`
// of each step that changed something to its one write; an update's section has no use for it. `appendable`:
// what the change does may go into an update section after the bytes in place of a rewrite of the whole
// file, since it needs no `writing` and leaves nothing behind that the file must be rid of.
struct QpdfStep {
  std::string_view step;
  std::function<bool(QPDF& q, NewObjects& made, std::vector<QPDFObjGen>& changed)> change;
  WriterSetting writing = {};
  bool appendable = false;
};

// Whether every one of `steps` may go into an update section (QpdfStep::appendable).
bool all_appendable(std::span<const QpdfStep> steps);

// Every step run in order over one reading of `saved` and the document written once (write_qpdf); an
// encrypted file is read with `password` and stays encrypted. A step qpdf fails in is named in `warnings`
// and the session runs again without it, so that no half-done change is written. None when no step changed
// anything or the bytes cannot be read or written (each step then named).
std::optional<std::string> rewrite_with_steps(std::string_view saved, std::span<const QpdfStep> steps,
                                              const std::optional<std::string>& password,
                                              PassWarnings* warnings = nullptr) noexcept;

// The sessions of `steps`: `session` runs those not `skipped` and names in `failed` the one qpdf failed in,
// with its reason; it is run again without that one until none fails. Reading or writing failures (an
// exception out of `session`) name every step left.
struct FailedStep {
  std::size_t step = 0;
  std::string reason;
};
using StepSession =
    std::function<std::optional<std::string>(const std::vector<bool>& skipped, std::optional<FailedStep>& failed)>;
std::optional<std::string> leaving_out_failed_steps(std::span<const QpdfStep> steps, PassWarnings* warnings,
                                                    const StepSession& session) noexcept;

}  // namespace quorvan::core
