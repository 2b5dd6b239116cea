#pragma once
// Repair of check-box and radio-button states in a saved file. PDFium writes the "AS" and "V" values
// that the form fills set as literal strings (/AS(/Yes)); other readers want names (/AS/Yes) and show
// such a box as unchecked. The repair rewrites those entries in place in the saved bytes, padding with
// blanks, so the file keeps its length and every offset its cross-reference table records.
//
// No PDF parser: only objects written out plainly are seen (not those inside object streams). Nothing
// here calls PDFium or takes a lock.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::core {

// An object of the saved bytes: `start` at the " obj" after its number and generation, `end` at the
// first "endobj" after that.
struct ObjectSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const ObjectSpan&) const = default;
};

// A literal-string entry of a key inside an object text.
struct StringEntry {
  std::size_t offset = 0;    // of the key's first byte, within the object text
  std::size_t length = 0;    // key through the closing ")"
  std::string string_value;  // bytes between the parentheses, invalid UTF-8 replaced by U+FFFD
};

// What one repair did.
struct ButtonRepair {
  std::size_t rewritten = 0;  // string entries turned into names
  std::size_t left = 0;       // string entries that could not be rewritten
};

// Button objects in file order: those with a field type /Btn of their own, and widgets without a field
// type of their own whose /Parent chain (through objects of these bytes) reaches a /Btn field.
std::vector<ObjectSpan> button_field_spans(std::string_view bytes);

// The first literal-string entry of `key` ("/AS", "/V") in an object text, or none. The first ")"
// after "(" closes the string.
std::optional<StringEntry> find_string_entry(std::string_view object_text, std::string_view key);

// The name a button shows when on, from its normal appearance; none when the text names none.
std::optional<std::string> on_state_name(std::string_view object_text);

// Rewrites the string "/AS" and "/V" entries of every button object into names, in place.
// In an encrypted file (the trailer names /Encrypt) the strings cannot be read: they are left.
ButtonRepair fix_button_states(std::span<char> bytes);
inline ButtonRepair fix_button_states(std::string& bytes) { return fix_button_states(std::span<char>(bytes)); }

// True when some button object still holds a string "/AS" or "/V" entry.
bool button_states_unresolved(std::string_view bytes);

// A button object whose last version still holds a string "/AS" or "/V" entry: its number and the name
// its own "/T" gives (empty when it has none).
struct UnresolvedButton {
  unsigned long number = 0;
  std::string name;
  bool operator==(const UnresolvedButton&) const = default;
};
std::vector<UnresolvedButton> unresolved_buttons(std::string_view bytes);

}  // namespace quorvan::core
