#pragma once
// Field values of buttons settled in the saved bytes. PDFium's annotation calls reach a widget's own
// dictionary only, never the field above it that holds the value of a radio group or of a check box shown
// more than once; they write strings where names belong, and PDFium reads no appearance-state names without
// a page view. So the form-fill phase marks the widgets it handles, and after the save this pass reads the
// names from the written objects, picks the chosen radio button, and appends an update section with new
// versions of those widgets and of their fields (/AS on each widget, /V on the field, both names). The
// marks are blanked.
//
// Works on PDFium's own output: objects written out plainly, found through a classic cross-reference table.
// Nothing here calls PDFium or takes a lock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf-core/core_error.h"

namespace quorvan::core {

// The marks the form-fill phase writes on the button widgets it handles. A mark is a key of its own
// (its value is not read): names stay readable in an encrypted file, strings do not.
inline constexpr std::string_view kButtonMarkPrefix = "QuorvanMark";
// A radio widget: its group (an index into the requests) and its place in the group in document order.
std::string radio_mark(std::size_t group, std::size_t ordinal);
// A check-box widget and whether the fill turns it on.
std::string check_box_mark(bool on);
// The fill value that turns a check box on (and keeps or picks a radio button, see choose_radio).
inline constexpr std::string_view kFillYes = "да";

// One radio group to settle: the field's full name, the value asked for, and the /Opt label of each of its
// widgets in document order (empty: none).
struct RadioRequest {
  std::string field;
  std::string value;
  std::vector<std::string> labels;
};

// The choice of a radio group: the empty value turns every button off; a value equal to a button's /Opt
// label, or else to its on-state name, selects that button; "да" keeps the button that is on, else selects
// the first. None: no button carries that value. `on_states` and `labels` in document order (empty name:
// the button has no on-state, or no label), `on` the index of the button that is on.
struct RadioChoice {
  bool valid = true;
  std::optional<std::size_t> chosen;
};
RadioChoice choose_radio(std::string_view value, const std::vector<std::string>& on_states,
                         std::optional<std::size_t> on, const std::vector<std::string>& labels = {});

// Settles every marked widget of `saved` (see above): a check box gets its own on-state or Off, and the chosen
// radio button its on-state, the others Off; the field of each takes the state its widgets show. Errors:
// Malformed "в группе переключателей «{}» нет варианта «{}»" for a value that names no button; Pdfium for a
// chosen button without an on-state; Malformed with the unresolved-button text when the bytes cannot be read
// as expected.
// `filled`, when given, receives the numbers of the marked widgets and of the fields above them.
Status settle_button_fields(std::string& saved, const std::vector<RadioRequest>& radios,
                            std::vector<std::uint64_t>* filled = nullptr);

// Malformed: a button's value could not be written so that other readers show it.
CoreError error_unresolved_buttons();
// The same for a filled button whose value stays a string that cannot be read as a name (an escaped or
// nested parenthesis, an encrypted string): Malformed naming the field.
CoreError error_unresolved_button(std::string_view field);

}  // namespace quorvan::core
