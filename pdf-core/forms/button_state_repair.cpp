#include "pdf-core/forms/button_state_repair.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "base/text/unicode.h"
#include "base/text/hex_digit.h"
#include "pdf-core/pdf/syntax_chars.h"

namespace quorvan::core {
namespace {

constexpr std::string_view kObj = " obj";
constexpr std::string_view kEndobj = "endobj";
// Parent chains longer than this are taken for loops.
constexpr int kMaxParentDepth = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return base::hex_digit_value(c) >= 0; }
using pdf::is_pdf_space;
// A byte that continues a name ("#xx" is part of it).
bool is_name_char(char c) { return pdf::is_pdf_regular(c); }

// Every object span, by the plain byte scan.
std::vector<ObjectSpan> all_object_spans(std::string_view bytes) {
  std::vector<ObjectSpan> out;
  std::size_t pos = 0;
  while (bytes.size() >= 4 && pos <= bytes.size() - 4) {
    const std::size_t start = bytes.find(kObj, pos);
    if (start == std::string_view::npos || bytes.size() - start < 6) break;
    const std::size_t end = bytes.find(kEndobj, start);
    if (end == std::string_view::npos) break;
    out.push_back({start, end});
    pos = end + kEndobj.size();
  }
  return out;
}

// The object number written before " obj" ("12 0 obj"), when it is there.
std::optional<unsigned long> object_number(std::string_view bytes, std::size_t start) {
  std::size_t i = start;
  const std::size_t gen_end = i;
  while (i > 0 && is_digit(bytes[i - 1])) --i;
  if (i == gen_end) return std::nullopt;
  const std::size_t gen_start = i;
  while (i > 0 && is_pdf_space(bytes[i - 1])) --i;
  if (i == gen_start) return std::nullopt;
  const std::size_t num_end = i;
  while (i > 0 && is_digit(bytes[i - 1]) && num_end - i < 12) --i;
  if (i == num_end) return std::nullopt;
  unsigned long n = 0;
  for (std::size_t k = i; k < num_end; ++k) n = n * 10 + static_cast<unsigned long>(bytes[k] - '0');
  return n;
}

// Position of `key` as a whole name (not the start of a longer one), from `from`.
std::size_t find_key(std::string_view text, std::string_view key, std::size_t from = 0) {
  while (true) {
    const std::size_t k = text.find(key, from);
    if (k == std::string_view::npos) return k;
    const std::size_t after = k + key.size();
    if (after >= text.size() || !is_name_char(text[after])) return k;
    from = after;
  }
}

bool has_own_button_type(std::string_view text) {
  return (text.size() >= 7 && text.find("/FT/Btn") != std::string_view::npos) ||
         text.find("/FT /Btn") != std::string_view::npos;
}

bool has_own_field_type(std::string_view text) { return find_key(text, "/FT") != std::string_view::npos; }

// The object number of "/Parent N G R".
std::optional<unsigned long> parent_number(std::string_view text) {
  std::size_t k = find_key(text, "/Parent");
  if (k == std::string_view::npos) return std::nullopt;
  std::size_t i = k + 7;
  while (i < text.size() && is_pdf_space(text[i])) ++i;
  const std::size_t digits = i;
  unsigned long n = 0;
  while (i < text.size() && is_digit(text[i]) && i - digits < 12)
    n = n * 10 + static_cast<unsigned long>(text[i++] - '0');
  if (i == digits) return std::nullopt;
  return n;
}

struct ObjectFacts {
  ObjectSpan span;
  std::optional<unsigned long> number;
  bool button = false;      // /FT /Btn of its own
  bool field_type = false;  // any /FT of its own
  std::optional<unsigned long> parent;
};

std::string_view object_text(std::string_view bytes, const ObjectSpan& s) {
  return bytes.substr(s.start, s.end - s.start);
}

bool iequals_off(std::string_view v) {
  if (v.size() != 3) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(v[0]) == 'o' && lower(v[1]) == 'f' && lower(v[2]) == 'f';
}

// A string's bytes as a name: a "#xx" escape is kept as written, every other byte that may not stand
// in a name as it is gets escaped. None for a Unicode (byte-order-marked) string.
std::optional<std::string> name_from_string(std::string_view v) {
  if (v.starts_with("\xFE\xFF") || v.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto b = static_cast<unsigned char>(v[i]);
    const bool escape_as_written = b == '#' && i + 2 < v.size() && is_hex_digit(v[i + 1]) && is_hex_digit(v[i + 2]);
    if (escape_as_written || (b > 0x20 && b < 0x7F && b != '#' && !pdf::is_pdf_delimiter(v[i]))) {
      out += v[i];
    } else {
      out += '#';
      base::append_hex_byte(out, b, base::HexCase::Upper);
    }
  }
  return out;
}

// True when the file's trailer (or its cross-reference stream) names an encryption dictionary: then
// every string is encrypted and its bytes cannot be read as a state.
bool is_encrypted(std::string_view bytes) {
  for (std::size_t t = bytes.find("trailer"); t != std::string_view::npos; t = bytes.find("trailer", t + 7)) {
    const std::size_t end = std::min(bytes.find("startxref", t), bytes.size());
    if (find_key(bytes.substr(t, end - t), "/Encrypt") != std::string_view::npos) return true;
  }
  for (const ObjectSpan& s : all_object_spans(bytes)) {
    std::string_view dict = bytes.substr(s.start, s.end - s.start);
    dict = dict.substr(0, std::min(dict.find("stream"), dict.size()));
    const bool xref = find_key(dict, "/Type/XRef") != std::string_view::npos ||
                      find_key(dict, "/Type /XRef") != std::string_view::npos;
    if (xref && find_key(dict, "/Encrypt") != std::string_view::npos) return true;
  }
  return false;
}

// Makes `missing` more bytes of room for the entry by giving up the object's modification-date entry:
// the date is blanked and the bytes between it and the entry move over it, so the blanks join the
// entry's room. Only the object's own dictionary is touched (never stream data), so no offset outside
// the object changes. The start and length of the widened room, or none.
std::optional<std::pair<std::size_t, std::size_t>> room_from_date(std::span<char> text, const StringEntry& e,
                                                                  std::size_t missing) {
  const std::string_view view(text.data(), text.size());
  const std::size_t dict_end = std::min(view.find("stream"), view.size());
  const std::size_t m = view.find("/M(", 0);
  if (m == std::string_view::npos || m >= dict_end) return std::nullopt;
  const std::size_t close = view.find(')', m + 3);
  if (close == std::string_view::npos || close >= dict_end) return std::nullopt;
  const std::size_t mlen = close - m + 1;
  if (mlen < missing) return std::nullopt;
  const std::size_t entry_end = e.offset + e.length;
  if (m >= entry_end) {
    std::memmove(text.data() + entry_end + mlen, text.data() + entry_end, m - entry_end);
    std::memset(text.data() + entry_end, ' ', mlen);
    return std::pair{e.offset, e.length + mlen};
  }
  if (close < e.offset) {
    std::memmove(text.data() + m, text.data() + m + mlen, e.offset - (m + mlen));
    std::memset(text.data() + e.offset - mlen, ' ', mlen);
    return std::pair{e.offset - mlen, e.length + mlen};
  }
  return std::nullopt;
}

}  // namespace

std::optional<StringEntry> find_string_entry(std::string_view text, std::string_view key) {
  if (text.empty() || key.empty()) return std::nullopt;
  std::size_t from = 0;
  while (true) {
    const std::size_t k = text.find(key, from);
    if (k == std::string_view::npos) return std::nullopt;
    std::size_t i = k + key.size();
    from = i;
    if (i >= text.size() || is_name_char(text[i])) continue;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size() || text[i] != '(') continue;
    const std::size_t close = text.find(')', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return StringEntry{k, close - k + 1, base::to_display_text(text.substr(i + 1, close - i - 1))};
  }
}

std::optional<std::string> on_state_name(std::string_view text) {
  if (text.size() < 3) return std::nullopt;
  const std::size_t ap = text.find("/AP");
  if (ap == std::string_view::npos) return std::nullopt;
  const std::size_t n = text.find("/N", ap);
  if (n == std::string_view::npos) return std::nullopt;
  std::size_t pos = n + 2;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '<')) ++pos;
  if (pos >= text.size() || text[pos] != '/') return std::nullopt;
  while (true) {
    std::size_t end = pos + 1;
    while (end < text.size() && is_name_char(text[end])) ++end;
    const std::string_view name = text.substr(pos + 1, end - pos - 1);
    if (!name.empty() && name != "Off") return std::string(name);
    pos = end;
    while (pos < text.size() && text[pos] != '/' && text[pos] != '>') ++pos;
    if (pos >= text.size() || text[pos] == '>') return std::nullopt;
  }
}

std::vector<ObjectSpan> button_field_spans(std::string_view bytes) {
  std::vector<ObjectFacts> facts;
  for (const ObjectSpan& s : all_object_spans(bytes)) {
    const std::string_view text = object_text(bytes, s);
    ObjectFacts f{s, object_number(bytes, s.start), has_own_button_type(text), false, std::nullopt};
    f.field_type = f.button || has_own_field_type(text);
    if (!f.field_type) f.parent = parent_number(text);
    facts.push_back(f);
  }
  // A number written twice (an incremental update) means its last version.
  std::unordered_map<unsigned long, std::size_t> by_number;
  for (std::size_t i = 0; i < facts.size(); ++i)
    if (facts[i].number) by_number[*facts[i].number] = i;

  std::vector<ObjectSpan> out;
  for (const ObjectFacts& f : facts) {
    bool button = f.button;
    // A widget without a type of its own takes it from the nearest ancestor that has one.
    std::optional<unsigned long> up = f.field_type ? std::nullopt : f.parent;
    for (int depth = 0; up && depth < kMaxParentDepth; ++depth) {
      auto it = by_number.find(*up);
      if (it == by_number.end()) break;
      const ObjectFacts& p = facts[it->second];
      if (p.field_type) {
        button = p.button;
        break;
      }
      up = p.parent;
    }
    if (button) out.push_back(f.span);
  }
  return out;
}

ButtonRepair fix_button_states(std::span<char> bytes) {
  ButtonRepair report;
  const std::string_view all(bytes.data(), bytes.size());
  const bool encrypted = is_encrypted(all);
  for (const ObjectSpan& s : button_field_spans(all)) {
    const std::span<char> window = bytes.subspan(s.start, s.end - s.start);
    const auto view = [&] { return std::string_view(window.data(), window.size()); };
    const std::optional<std::string> on = on_state_name(view());
    for (std::string_view key : {std::string_view("/AS"), std::string_view("/V")}) {
      const std::optional<StringEntry> e = find_string_entry(view(), key);
      if (!e) continue;
      // The string's own bytes (string_value has invalid UTF-8 replaced).
      const std::string_view entry = view().substr(e->offset, e->length);
      const std::size_t open = entry.find('(');
      std::string_view value = entry.substr(open + 1, entry.size() - open - 2);
      // An encrypted string, or an escaped or nested parenthesis (the first ")" is not the string's
      // end): its bytes are no state to read, so leave it whole.
      if (encrypted || value.find('\\') != std::string_view::npos || value.find('(') != std::string_view::npos) {
        ++report.left;
        continue;
      }
      while (!value.empty() && value.front() == '/') value.remove_prefix(1);
      std::string name;
      if (iequals_off(value))
        name = "Off";
      else if (on)
        name = *on;
      // No on-state of its own (a radio group's field, an appearance by reference): the value becomes
      // the name, so a chosen radio button is not renamed to "Yes".
      else if (value.empty())
        name = "Yes";
      else if (auto as_name = name_from_string(value))
        name = std::move(*as_name);
      else {
        ++report.left;
        continue;
      }
      const std::string replacement = std::string(key) + "/" + name;
      std::size_t at = e->offset, room = e->length;
      if (replacement.size() > room) {
        auto widened = room_from_date(window, *e, replacement.size() - room);
        if (!widened) {
          ++report.left;
          continue;
        }
        std::tie(at, room) = *widened;
      }
      std::memcpy(window.data() + at, replacement.data(), replacement.size());
      std::memset(window.data() + at + replacement.size(), ' ', room - replacement.size());
      ++report.rewritten;
    }
  }
  return report;
}

bool button_states_unresolved(std::string_view bytes) {
  for (const ObjectSpan& s : button_field_spans(bytes)) {
    const std::string_view text = object_text(bytes, s);
    if (find_string_entry(text, "/AS") || find_string_entry(text, "/V")) return true;
  }
  return false;
}

std::vector<UnresolvedButton> unresolved_buttons(std::string_view bytes) {
  // The last version of each number is the one readers use: a later clean version settles it.
  std::map<unsigned long, std::optional<std::string>> last;
  for (const ObjectSpan& s : button_field_spans(bytes)) {
    const std::optional<unsigned long> number = object_number(bytes, s.start);
    if (!number) continue;
    const std::string_view text = object_text(bytes, s);
    std::optional<std::string>& entry = last[*number];
    entry.reset();
    if (find_string_entry(text, "/AS") || find_string_entry(text, "/V")) {
      const std::optional<StringEntry> t = find_string_entry(text, "/T");
      entry = t ? t->string_value : std::string();
    }
  }
  std::vector<UnresolvedButton> out;
  for (auto& [number, name] : last)
    if (name) out.push_back({number, std::move(*name)});
  return out;
}

}  // namespace quorvan::core
