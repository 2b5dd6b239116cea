#pragma once
// An update section appended by hand to a file read with qpdf's library: qpdf writes only whole files,
// and a signed file must keep its bytes as they are for its signatures to stay valid. The section holds
// the given objects as they now stand in the qpdf document, and a cross-reference section of the kind the
// file's last one is (a table or a stream), chained to it by /Prev.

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
#include "pdf-core/save/qpdf_bytes.h"

namespace quorvan::core {

// `bytes` (which `q` was read from) followed by the update section with `objects` (new ones among them;
// their streams flate-compressed when they carry no filter). With `pack`, over a cross-reference stream,
// the objects that are not streams go into compressed object streams of the section. Over an encrypted
// document the objects are encrypted as its own are, and never packed. None when the file's last
// cross-reference cannot be found, or its encryption is of a kind this cannot write. qpdf's failures come as
// exceptions; callers catch them.
std::optional<std::string> append_update(std::string_view bytes, QPDF& q, const std::vector<QPDFObjGen>& objects,
                                         bool pack = false);

// The innermost object of its own in `chain` (outermost first; the catalog, always one, leads): the one
// an update must write again when the last of the chain changes.
QPDFObjGen update_holder_of(const std::vector<QPDFObjectHandle>& chain);

// `saved` followed by an update section with what `change` did to the document read from it: the objects it
// puts into `changed` and every object it made; an encrypted file is read with `password`. None when `change`
// answers false (nothing to write) or when qpdf fails, which `warnings` then names as the pass `step`.
using UpdateChange = std::function<bool(QPDF& q, NewObjects& made, std::vector<QPDFObjGen>& changed)>;
std::optional<std::string> update_with(std::string_view saved, const UpdateChange& change,
                                       const std::optional<std::string>& password, std::string_view step = {},
                                       PassWarnings* warnings = nullptr) noexcept;

// One pass of an update session (qpdf_bytes.h).
using UpdateStep = QpdfStep;
// Every step run in order over one reading of `saved`, and what they did written as one update section; what
// the steps make takes numbers set aside past the file's own (NewObjects) in a section only qpdf reads. A
// step qpdf fails in is named in `warnings` and the session runs again without it, so that no half-done
// change is written. None when no step changed anything. `new_objects` is how many objects the steps may make
// at most (through NewObjects): that many numbers are set aside, never fewer than kSetAside.
// `read_ahead` are objects of `saved` that lie in object streams, each with its text as the stream holds it,
// which the steps read: qpdf reads them from copies after the bytes instead of parsing every object stream
// they lie in, whose parse costs most of such a session over a large file. The copies are not written.
inline constexpr std::size_t kSetAside = 64;
struct LooseCopy {
  std::uint32_t number = 0;
  std::string text;
};
std::optional<std::string> update_with_steps(std::string_view saved, std::span<const UpdateStep> steps,
                                             const std::optional<std::string>& password,
                                             PassWarnings* warnings = nullptr, std::size_t new_objects = kSetAside,
                                             std::span<const LooseCopy> read_ahead = {}) noexcept;

}  // namespace quorvan::core
