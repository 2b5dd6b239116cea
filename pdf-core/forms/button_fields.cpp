/*
 * Turns the marks left on button widgets of a saved PDF into name values for /AS and /V. A small
 * value scanner splits dictionaries into entries that hold offsets and views into the bytes;
 * SavedFile uses it to follow the cross-reference tables and hand out objects by number.
 * settle_button_fields then runs in stages: collect the marked widgets, decide states for check
 * boxes and radio groups, gather the new entries per object number, build the new object texts,
 * and last change the string. That order matters, because the earlier stages read views of the
 * same string that the final stage overwrites and grows.
 */
#include "pdf-core/forms/button_fields.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>

#include "base/text/text_format.h"
#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/pdf/syntax_chars.h"

namespace quorvan::core {
namespace {

using raw::skip_space;
using raw::token_end;

constexpr std::size_t npos = std::string_view::npos;
// Bounds two separate things: how deep skip_value recurses into nested arrays and dictionaries,
// and how many tables read_tables follows through /Prev.
constexpr int kMaxDepth = 64;

// Reads the token at `i` as a whole unsigned number. "12" gives 12, while "12.5", "-3", an empty
// token or a value past 64 bits gives none. `*end` is written only on success, so callers may pass
// the same variable as input and output.
std::optional<std::uint64_t> unsigned_at(std::string_view t, std::size_t i, std::size_t* end) {
  const std::size_t e = token_end(t, i);
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(t.data() + i, t.data() + e, v);
  if (e == i || ec != std::errc() || p != t.data() + e) return std::nullopt;
  *end = e;
  return v;
}

// The end of the value that starts at or after `i` (npos when it does not end inside `t`).
std::size_t skip_value(std::string_view t, std::size_t i, int depth = 0) {
  // Deeply nested input ends here as unreadable instead of exhausting the stack.
  if (depth > kMaxDepth) return npos;
  i = skip_space(t, i);
  if (i >= t.size()) return npos;
  const char c = t[i];
  if (c == '/') return token_end(t, i + 1);
  if (c == '(') {
    // Parentheses nest inside a string, so the scan counts them: "(a(b)c)" goes 1, 2, 1, 0 and
    // ends at the last one. A backslash skips the next byte, which keeps "\)" out of the count.
    int nest = 0;
    for (; i < t.size(); ++i) {
      if (t[i] == '\\') {
        ++i;
      } else if (t[i] == '(') {
        ++nest;
      } else if (t[i] == ')' && --nest == 0) {
        return i + 1;
      }
    }
    return npos;
  }
  // Must be tested before the single "<" below, or a dictionary would be read as a hex string and
  // end at its first ">".
  if (c == '<' && i + 1 < t.size() && t[i + 1] == '<') {
    i += 2;
    while (true) {
      i = skip_space(t, i);
      if (i + 1 < t.size() && t[i] == '>' && t[i + 1] == '>') return i + 2;
      if (i >= t.size() || t[i] != '/') return npos;
      // Skips one key and its value per turn. A key with no value before ">>" makes the inner call
      // return npos, and the whole dictionary is then rejected.
      i = skip_value(t, token_end(t, i + 1), depth + 1);
      if (i == npos) return npos;
    }
  }
  if (c == '<') {
    const std::size_t close = t.find('>', i);
    return close == npos ? npos : close + 1;
  }
  if (c == '[') {
    ++i;
    while (true) {
      i = skip_space(t, i);
      if (i < t.size() && t[i] == ']') return i + 1;
      // Also covers an array that is never closed: at the end of the text the inner call returns
      // npos.
      i = skip_value(t, i, depth + 1);
      if (i == npos) return npos;
    }
  }
  // A stray closing delimiter cannot start a value. Rejecting it means the callers' loops never
  // see a value of zero length.
  if (!pdf::is_pdf_regular(c)) return npos;
  std::size_t end = token_end(t, i);
  // "12 0 R" is one value.
  std::size_t e1 = 0, e2 = 0;
  // Looks ahead for a second number and a lone R. In "[12 0 R]" the value ends after R; in "[12 0
  // 5]" the lookahead fails and only "12" is taken, leaving 0 and 5 as values of their own.
  if (unsigned_at(t, i, &e1)) {
    const std::size_t g = skip_space(t, e1);
    if (g < t.size() && unsigned_at(t, g, &e2)) {
      const std::size_t r = skip_space(t, e2);
      if (r < t.size() && t[r] == 'R' && (r + 1 == t.size() || !pdf::is_pdf_regular(t[r + 1]))) return r + 1;
    }
  }
  return end;
}

// Positions are offsets into the whole parsed text: key_start is at the slash and value_end is one
// past the value, so key_start to value_end can be copied or blanked as a unit.
struct Entry {
  std::string_view key;  // without the slash, as written
  std::size_t key_start = 0, value_start = 0, value_end = 0;
};

// Borrows from the parsed text. The key views and offsets hold only while those bytes stay in
// place and unchanged.
struct Dict {
  std::size_t start = 0, end = 0;  // "<<" .. past ">>"
  std::vector<Entry> entries;
  // Compares keys as written, without decoding "#xx", and returns the first match when a key is
  // repeated. The pointer lives as long as this Dict's entries.
  const Entry* find(std::string_view key) const {
    for (const Entry& e : entries)
      if (e.key == key) return &e;
    return nullptr;
  }
};

// Collects top-level entries only, since skip_value jumps over nested dictionaries whole. One
// unreadable entry rejects the entire dictionary, so callers never work on a partial list.
std::optional<Dict> parse_dict(std::string_view t, std::size_t i) {
  i = skip_space(t, i);
  if (i + 1 >= t.size() || t[i] != '<' || t[i + 1] != '<') return std::nullopt;
  Dict d;
  d.start = i;
  i += 2;
  while (true) {
    i = skip_space(t, i);
    if (i + 1 < t.size() && t[i] == '>' && t[i + 1] == '>') {
      d.end = i + 2;
      return d;
    }
    if (i >= t.size() || t[i] != '/') return std::nullopt;
    Entry e;
    e.key_start = i;
    const std::size_t key_end = token_end(t, i + 1);
    e.key = t.substr(i + 1, key_end - i - 1);
    e.value_start = skip_space(t, key_end);
    e.value_end = skip_value(t, key_end);
    if (e.value_end == npos) return std::nullopt;
    d.entries.push_back(e);
    i = e.value_end;
  }
}

std::string_view value_of(std::string_view t, const Entry& e) {
  return t.substr(e.value_start, e.value_end - e.value_start);
}

struct Ref {
  std::uint64_t number = 0, generation = 0;
};
// Expects a value cut out by value_of, with no leading space. "12 0 R" gives {12, 0}; a direct
// dictionary or a name gives none.
std::optional<Ref> ref_of(std::string_view v) {
  std::size_t e1 = 0, e2 = 0;
  auto n = unsigned_at(v, 0, &e1);
  if (!n) return std::nullopt;
  const std::size_t g = skip_space(v, e1);
  auto gen = unsigned_at(v, g, &e2);
  if (!gen || skip_space(v, e2) >= v.size() || v[skip_space(v, e2)] != 'R') return std::nullopt;
  return Ref{*n, *gen};
}

// A name value's bytes as written (without the slash), or none.
std::optional<std::string_view> name_of(std::string_view v) {
  if (v.empty() || v[0] != '/') return std::nullopt;
  return v.substr(1);
}

// Turns "#xx" into its byte: "A#20B" becomes "A B". A "#" without two hex digits after it stays as
// it is. The result is for comparing with a requested value; names are written back in their raw
// form.
std::string decode_name(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    unsigned v = 0;
    if (raw[i] == '#' && i + 2 < raw.size() &&
        std::from_chars(raw.data() + i + 1, raw.data() + i + 3, v, 16).ptr == raw.data() + i + 3) {
      out.push_back(static_cast<char>(v));
      i += 2;
    } else {
      out.push_back(raw[i]);
    }
  }
  return out;
}

// The saved file's objects, from its cross-reference tables.
class SavedFile {
 public:
  // Keeps a view, not a copy: the bytes must outlive this object and must not change while it is
  // in use. read_tables has to succeed before trailer() is called.
  explicit SavedFile(std::string_view bytes) : t_(bytes) {}

  bool read_tables() {
    const auto last = raw::last_startxref(t_);
    if (!last) return false;
    startxref_ = last->offset;
    std::optional<std::uint64_t> at = last->offset;
    // Walks from the newest table back through /Prev. The count stops a chain that loops; a table
    // visited twice adds nothing, because numbers already known are kept.
    for (int guard = 0; at && guard < kMaxDepth; ++guard) {
      auto prev = read_table(*at, guard == 0);
      if (!prev) return false;
      at = *prev;
    }
    // Sorted by offset so that object_holding can search by position.
    for (const auto& [number, o] : offsets_) by_offset_.emplace_back(o.first, number);
    std::sort(by_offset_.begin(), by_offset_.end());
    return trailer_.has_value();
  }

  // The dictionary of object `number`, with the generation it was written under.
  std::optional<std::pair<Dict, std::uint64_t>> object(std::uint64_t number) const {
    auto it = offsets_.find(number);
    if (it == offsets_.end()) return std::nullopt;
    return object_at(it->second.first, number);
  }
  // The object whose text holds offset `pos`.
  std::optional<std::uint64_t> object_holding(std::size_t pos) const {
    // Finds the last object starting at or before `pos`. With objects at 15, 90 and 200, position
    // 120 gives the one at 90, and position 10 gives none. Where that object ends is not checked,
    // so the caller must confirm that the text really belongs to it.
    auto it =
        std::upper_bound(by_offset_.begin(), by_offset_.end(), std::pair<std::uint64_t, std::uint64_t>(pos, ~0ull));
    if (it == by_offset_.begin()) return std::nullopt;
    return std::prev(it)->second;
  }
  // A dictionary given directly or by reference.
  std::optional<Dict> resolve(std::string_view value) const {
    // The number alone selects the object; the generation in the reference is not compared.
    if (auto ref = ref_of(value)) {
      auto o = object(ref->number);
      if (!o) return std::nullopt;
      return o->first;
    }
    // Recovers the offset by pointer subtraction, so `value` must be a view into this file's own
    // text, never into a copy.
    const std::size_t base = static_cast<std::size_t>(value.data() - t_.data());
    auto d = parse_dict(t_, base);
    return d;
  }

  std::string_view text() const { return t_; }
  const Dict& trailer() const { return *trailer_; }
  std::uint64_t startxref() const { return startxref_; }
  std::uint64_t size() const { return size_; }

 private:
  std::optional<std::pair<Dict, std::uint64_t>> object_at(std::uint64_t offset, std::uint64_t number) const {
    if (offset >= t_.size()) return std::nullopt;
    std::size_t i = skip_space(t_, offset), e = 0;
    auto n = unsigned_at(t_, i, &e);
    // The number written at the offset must match the one asked for, so a table entry pointing at
    // another object gives none instead of the wrong dictionary.
    if (!n || *n != number) return std::nullopt;
    auto gen = unsigned_at(t_, skip_space(t_, e), &e);
    if (!gen) return std::nullopt;
    i = skip_space(t_, e);
    if (t_.substr(i, 3) != "obj") return std::nullopt;
    auto d = parse_dict(t_, i + 3);
    if (!d) return std::nullopt;
    return std::pair{*d, *gen};
  }

  // One classic table and its trailer; the offset of the previous table when there is one.
  std::optional<std::optional<std::uint64_t>> read_table(std::uint64_t offset, bool newest) {
    // Two levels of result: the outer is none when the table cannot be read, the inner is none
    // when the table has no readable /Prev and the chain ends.
    if (offset >= t_.size()) return std::nullopt;
    std::size_t i = skip_space(t_, offset);
    if (t_.substr(i, 4) != "xref") return std::nullopt;
    i += 4;
    while (true) {
      i = skip_space(t_, i);
      if (t_.substr(i, 7) == "trailer") break;
      std::size_t e = 0;
      auto first = unsigned_at(t_, i, &e);
      if (!first) return std::nullopt;
      auto count = unsigned_at(t_, skip_space(t_, e), &e);
      // Each entry takes more than one byte, so a count above the file size cannot be real;
      // refusing it keeps the loop bounded.
      if (!count || *count > t_.size()) return std::nullopt;
      i = e;
      // Entries are numbered from the subsection's header: "5 2" describes objects 5 and 6.
      for (std::uint64_t k = 0; k < *count; ++k) {
        auto off = unsigned_at(t_, skip_space(t_, i), &e);
        if (!off) return std::nullopt;
        auto gen = unsigned_at(t_, skip_space(t_, e), &e);
        if (!gen) return std::nullopt;
        i = skip_space(t_, e);
        if (i >= t_.size() || (t_[i] != 'n' && t_[i] != 'f')) return std::nullopt;
        // Entries of newer tables win.
        if (t_[i] == 'n' && !offsets_.contains(*first + k)) offsets_.emplace(*first + k, std::pair{*off, *gen});
        ++i;
      }
    }
    auto trailer = parse_dict(t_, i + 7);
    if (!trailer) return std::nullopt;
    std::optional<std::uint64_t> prev;
    if (const Entry* p = trailer->find("Prev")) {
      std::size_t e = 0;
      prev = unsigned_at(t_, p->value_start, &e);
    }
    // Only the newest trailer is kept, as the base for the one written later. A missing or
    // unreadable /Size counts as 0 and is raised there to cover the rewritten objects.
    if (newest) {
      if (const Entry* s = trailer->find("Size")) {
        std::size_t e = 0;
        size_ = unsigned_at(t_, s->value_start, &e).value_or(0);
      }
      trailer_ = trailer;
    }
    return prev;
  }

  std::string_view t_;
  std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> offsets_;  // number -> offset, generation
  std::vector<std::pair<std::uint64_t, std::uint64_t>> by_offset_;            // offset -> number
  std::optional<Dict> trailer_;
  std::uint64_t startxref_ = 0;
  std::uint64_t size_ = 0;
};

// A widget that carries a mark.
struct Marked {
  std::uint64_t number = 0, generation = 0;
  Dict dict;
  std::string mark;        // the mark key after the prefix
  bool own_field = false;  // a /T of its own: the widget is its field
  // The field above, which takes /V when the widget has no /T of its own.
  std::optional<Ref> parent;
  std::string state;     // /AS as written, empty when absent
  std::string on_state;  // the first normal-appearance state other than Off, as written
};

// Follows /AP, then /N, either of which may be a direct dictionary or a reference. A missing step
// gives an empty string, which callers take as "no on-state".
std::string on_state_of(const SavedFile& f, const Dict& widget) {
  const std::string_view t = f.text();
  const Entry* ap = widget.find("AP");
  if (!ap) return {};
  auto ap_dict = f.resolve(value_of(t, *ap));
  if (!ap_dict) return {};
  const Entry* n = ap_dict->find("N");
  if (!n) return {};
  auto states = f.resolve(value_of(t, *n));
  if (!states) return {};
  for (const Entry& e : states->entries)
    if (!e.key.empty() && e.key != "Off") return std::string(e.key);
  return {};
}

// The dictionary with `drop` keys left out and `add` entries appended.
std::string rewritten(std::string_view t, const Dict& d, const std::vector<std::string_view>& drop,
                      const std::vector<std::pair<std::string, std::string>>& add) {
  std::string out = "<<";
  for (const Entry& e : d.entries) {
    if (std::find(drop.begin(), drop.end(), e.key) != drop.end()) continue;
    out += ' ';
    // Copies the key and value byte for byte, so untouched entries keep their exact spelling.
    out += t.substr(e.key_start, e.value_end - e.key_start);
  }
  for (const auto& [key, value] : add) out += " /" + key + " " + value;
  // The closing ">>" must stay the last two characters: settle_button_fields inserts /Size and
  // /Prev just before them.
  out += " >>";
  return out;
}

}  // namespace

CoreError error_unresolved_buttons() {
  return CoreError::malformed(
      "не удалось записать значение галочки так, чтобы его показывали другие программы: в поле не хватило "
      "места");
}

std::string radio_mark(std::size_t group, std::size_t ordinal) {
  // Group 2, place 0 gives a key ending in "R2x0". The shortest suffix, "R0x0", has four
  // characters, which is the minimum the parser in settle_button_fields accepts.
  return std::string(kButtonMarkPrefix) + "R" + std::to_string(group) + "x" + std::to_string(ordinal);
}

std::string check_box_mark(bool on) { return std::string(kButtonMarkPrefix) + (on ? "C1" : "C0"); }

RadioChoice choose_radio(std::string_view value, const std::vector<std::string>& on_states,
                         std::optional<std::size_t> on, const std::vector<std::string>& labels) {
  if (value.empty()) return {true, std::nullopt};
  // Labels go before on-state names, since the two may clash: with labels "1", "2" and states "2",
  // "1", the value "2" picks index 1. Stopping at on_states.size() keeps the index valid for the
  // caller's widget list.
  for (std::size_t i = 0; i < labels.size() && i < on_states.size(); ++i)
    if (!labels[i].empty() && labels[i] == value) return {true, i};
  for (std::size_t i = 0; i < on_states.size(); ++i)
    if (!on_states[i].empty() && on_states[i] == value) return {true, i};
  // Reached only when no label or state matched, so a button actually labelled with this word
  // wins. The fallback to index 0 does not check for an on-state; the caller does.
  if (value == kFillYes) {
    if (on) return {true, on};
    if (!on_states.empty()) return {true, std::size_t{0}};
  }
  return {false, std::nullopt};
}

CoreError error_unresolved_button(std::string_view field) {
  return CoreError::malformed(base::fill(
      "не удалось записать значение поля «{}» так, чтобы его показывали другие программы: его значение в файле "
      "записано строкой, которую нельзя прочитать как имя состояния",
      field));
}

// Every failure returns before the first byte of `saved` is changed, so on an error the string is
// as it was. `filled` may already have been added to by then.
Status settle_button_fields(std::string& saved, const std::vector<RadioRequest>& radios,
                            std::vector<std::uint64_t>* filled) {
  const std::string key = "/" + std::string(kButtonMarkPrefix);
  // Without a mark the tables are not even read, so files this pass could not parse still succeed
  // untouched.
  if (saved.find(key) == npos) return {};
  SavedFile file(saved);
  if (!file.read_tables()) return fail(error_unresolved_buttons());
  const std::string_view t = file.text();

  std::vector<Marked> marked;
  std::vector<std::pair<std::size_t, std::size_t>> blanks;
  for (std::size_t pos = t.find(key); pos != npos; pos = t.find(key, pos + key.size())) {
    auto number = file.object_holding(pos);
    if (!number) return fail(error_unresolved_buttons());
    auto obj = file.object(*number);
    if (!obj) return fail(error_unresolved_buttons());
    const Entry* e = nullptr;
    // The match must be a top-level key of the object's current version. This rules out the same
    // bytes inside a string, in a nested dictionary or in a superseded copy of an object.
    for (const Entry& entry : obj->first.entries)
      if (entry.key_start == pos) e = &entry;
    if (!e) continue;  // the same text elsewhere, not a mark
    Marked m{*number, obj->second,  obj->first, std::string(e->key.substr(kButtonMarkPrefix.size())),
             false,   std::nullopt, {},         {}};
    m.own_field = m.dict.find("T") != nullptr;
    if (const Entry* p = m.dict.find("Parent")) m.parent = ref_of(value_of(t, *p));
    if (const Entry* as = m.dict.find("AS")) m.state = std::string(name_of(value_of(t, *as)).value_or(""));
    m.on_state = on_state_of(file, m.dict);
    // From the slash through the end of the value, so that no orphaned value remains once the
    // range is blanked.
    blanks.emplace_back(e->key_start, e->value_end);
    marked.push_back(std::move(m));
  }

  if (filled) {
    // Numbers can repeat: two widgets under one field add that field's number twice.
    for (const Marked& m : marked) {
      filled->push_back(m.number);
      if (m.parent) filled->push_back(m.parent->number);
    }
  }

  // New versions: object number -> entries to set (the marks always go).
  std::map<std::uint64_t, std::vector<std::pair<std::string, std::string>>> updates;
  // A later call for the same key replaces the earlier one, so each key appears once per object.
  // `name` goes in unescaped and must already be in written form.
  auto set = [&](std::uint64_t number, const std::string& k, const std::string& name) {
    auto& list = updates[number];
    std::erase_if(list, [&](const auto& kv) { return kv.first == k; });
    list.emplace_back(k, "/" + name);
  };
  // The value each field above its widgets takes: the first widget's state that is not Off.
  std::map<std::uint64_t, std::string> field_values;
  auto show = [&](const Marked& w, const std::string& state) {
    if (w.own_field) {
      set(w.number, "V", state);
    } else if (w.parent) {
      // emplace keeps an existing value, and the next line replaces it only while it is Off.
      // Widgets showing Off, "2", Off therefore leave the field at "2".
      auto [it, added] = field_values.emplace(w.parent->number, state);
      if (it->second == "Off") it->second = state;
    }
  };

  // Check boxes: on is the widget's own on-state.
  for (const Marked& m : marked) {
    if (m.mark != "C1" && m.mark != "C0") continue;
    // With no on-state to read, "Yes" stands in. A widget that also lacks /AS gets no /AS below,
    // but its field value is still set.
    const std::string on = m.on_state.empty() ? "Yes" : m.on_state;
    const std::string state = m.mark == "C1" ? on : "Off";
    if (!m.state.empty() || !m.on_state.empty()) set(m.number, "AS", state);
    show(m, state);
  }

  // Radio groups, their widgets in document order.
  std::map<std::size_t, std::vector<std::pair<std::size_t, const Marked*>>> groups;
  for (const Marked& m : marked) {
    // Check-box marks were handled above and are passed over here. "R2x10" parses to group 2,
    // place 10.
    if (m.mark.size() < 4 || m.mark[0] != 'R') continue;
    std::size_t g = 0, k = 0;
    const char* p = m.mark.data() + 1;
    const char* end = m.mark.data() + m.mark.size();
    auto r1 = std::from_chars(p, end, g);
    if (r1.ec != std::errc() || r1.ptr == end || *r1.ptr != 'x') return fail(error_unresolved_buttons());
    auto r2 = std::from_chars(r1.ptr + 1, end, k);
    // The range check on the group is what makes radios[g] below valid.
    if (r2.ec != std::errc() || r2.ptr != end || g >= radios.size()) return fail(error_unresolved_buttons());
    groups[g].emplace_back(k, &m);
  }
  for (auto& [g, widgets] : groups) {
    // Sorted as numbers, so place 10 follows 9. From here on the position in the list, not the
    // place itself, indexes states and labels, so places must run from 0 without gaps to line up
    // with req.labels.
    std::sort(widgets.begin(), widgets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> on_states;
    std::optional<std::size_t> on;
    for (std::size_t i = 0; i < widgets.size(); ++i) {
      const Marked& w = *widgets[i].second;
      on_states.push_back(decode_name(w.on_state));
      // Both names are compared as written, and the first button found on counts as the current
      // one.
      if (!on && !w.on_state.empty() && w.state == w.on_state) on = i;
    }
    const RadioRequest& req = radios[g];
    const RadioChoice choice = choose_radio(req.value, on_states, on, req.labels);
    if (!choice.valid) {
      return fail(
          CoreError::malformed(base::fill("в группе переключателей «{}» нет варианта «{}»", req.field, req.value)));
    }
    // A button can be chosen by its label, or as the first one, without having an on-state; there
    // is then no name to write for it.
    if (choice.chosen && widgets[*choice.chosen].second->on_state.empty()) {
      return fail(pdf::core_error_from_pdfium(pdf::failure("UndefinedAppearanceStream")));
    }
    for (std::size_t i = 0; i < widgets.size(); ++i) {
      const Marked& w = *widgets[i].second;
      // An empty choice equals no index, so clearing the group sets every button to Off. The raw
      // on-state is used, since the decoded one may hold bytes a name cannot.
      const std::string state = choice.chosen == i ? w.on_state : "Off";
      set(w.number, "AS", state);
      show(w, state);
    }
  }
  // Done after both passes, when the value of each parent field is final.
  for (const auto& [number, value] : field_values) set(number, "V", value);
  // Indexing creates an empty list where nothing was set, so such a widget is still rewritten
  // without its mark.
  for (const Marked& m : marked) updates[m.number];  // the mark goes from every marked widget

  // The new object texts, read before the bytes change.
  struct NewObject {
    std::uint64_t number, generation;
    std::string text;
  };
  std::vector<NewObject> objects;
  for (const auto& [number, entries] : updates) {
    auto obj = file.object(number);
    if (!obj) return fail(error_unresolved_buttons());
    std::vector<std::string_view> drop;
    for (const Entry& e : obj->first.entries)
      if (e.key.starts_with(kButtonMarkPrefix)) drop.push_back(e.key);
    // Old values of the keys being set are dropped too, or they would appear twice. "<< /T (a) /AS
    // /Off /QuorvanMarkC1 0 >>" with no on-state becomes "<< /T (a) /AS /Yes /V /Yes >>".
    for (const auto& kv : entries) drop.push_back(kv.first);
    objects.push_back({number, obj->second,
                       std::to_string(number) + " " + std::to_string(obj->second) + " obj\n" +
                           rewritten(t, obj->first, drop, entries) + "\nendobj\n"});
  }
  std::string trailer = rewritten(t, file.trailer(), {"Prev", "Size", "XRefStm"}, {});
  const std::uint64_t prev = file.startxref();
  std::uint64_t size = file.size();
  // /Size must exceed the highest object number: with 10 on record and object 12 rewritten it
  // becomes 13.
  for (const auto& o : objects) size = std::max(size, o.number + 1);
  // /Prev points at the table that was newest until now, so objects not rewritten here are still
  // found through it.
  trailer.insert(trailer.size() - 2, "/Size " + std::to_string(size) + " /Prev " + std::to_string(prev) + " ");

  // `file` reads `saved`: nothing below may use it once the bytes grow.
  for (const auto& [from, to] : blanks) std::fill(saved.begin() + from, saved.begin() + to, ' ');
  if (objects.empty()) return {};
  if (!saved.empty() && saved.back() != '\n') saved += '\n';
  std::vector<std::size_t> at;
  for (const NewObject& o : objects) {
    // Recorded before the text is appended, so it is the offset of the object's number, as the
    // table needs.
    at.push_back(saved.size());
    saved += o.text;
  }
  const std::size_t xref = saved.size();
  saved += "xref\n";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    char line[80];
    // Each object gets a subsection of its own, so the numbers need not be consecutive. The entry
    // must be exactly 20 bytes: ten digits, a space, five digits, a space, "n" and a two-byte line
    // end.
    std::snprintf(line, sizeof line, "%llu 1\n%010zu %05llu n\r\n", static_cast<unsigned long long>(objects[i].number),
                  at[i], static_cast<unsigned long long>(objects[i].generation));
    saved += line;
  }
  saved += "trailer\n" + trailer + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return {};
}

}  // namespace quorvan::core
