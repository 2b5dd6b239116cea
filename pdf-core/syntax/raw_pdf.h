#pragma once
// PDF's raw object syntax for the passes that read or write saved bytes themselves: skipping values,
// finding a dictionary's entries and an object's references, the one writer of changed text (Splice), and
// the number writers of the binary cross-reference rows. Nothing here allocates per token or recurses
// without a bound.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "pdf-core/pdf/syntax_chars.h"

namespace quorvan::core::raw {

// PDFium nests far less deeply; a deeper value is not ours to judge.
inline constexpr int kMaxDepth = 256;
// The largest object number a PDF may carry.
inline constexpr std::uint64_t kMaxObjects = 8388607;

std::size_t skip_space(std::string_view s, std::size_t p);
std::size_t token_end(std::string_view s, std::size_t p);
bool is_integer(std::string_view t);
// The end of the one object that starts at or after `p` (a reference "n g R" counts as one); none when the
// text is not a whole object.
std::optional<std::size_t> skip_value(std::string_view s, std::size_t p, int depth = 0);

template <class T>
std::optional<T> number_at(std::string_view s, std::size_t& p) {
  p = skip_space(s, p);
  T v{};
  const auto [end, ec] = std::from_chars(s.data() + p, s.data() + s.size(), v);
  if (ec != std::errc()) return std::nullopt;
  p = static_cast<std::size_t>(end - s.data());
  return v;
}

// The last "startxref" of a file and the offset it names: the one locator of the last cross-reference
// section for every pass over saved bytes. `keyword` is where the word starts, `end` just past the number.
struct StartXref {
  std::size_t keyword = 0;
  std::uint64_t offset = 0;
  std::size_t end = 0;
};
// The last "startxref" starting at or before `last` (the whole file by default); none when there is none or
// no number follows it.
std::optional<StartXref> last_startxref(std::string_view pdf, std::size_t last = std::string_view::npos);

// The value text of `key` (with its slash) among the top-level entries of the dictionary `dict` ("<<...>>");
// none when absent or when the text is not a dictionary.
std::optional<std::string_view> dict_value(std::string_view dict, std::string_view key);
// Calls `at(key, value)` for each top-level entry of the dictionary `dict` in order, until `at` answers false
// when it answers at all; false when `dict` is not a dictionary as far as it was read.
template <class F>
bool for_each_entry(std::string_view dict, F&& at);
// One change of a dictionary entry: `key` set to `value` (the entry added after "<<" when absent), or taken
// out when `value` is none.
struct EntryEdit {
  std::string_view key;
  std::optional<std::string_view> value;
};
// `dict` with every edit made, through Splice; none when `dict` is not a dictionary.
std::optional<std::string> with_entries(std::string_view dict, std::span<const EntryEdit> edits);
std::optional<std::string> with_entry(std::string_view dict, std::string_view key, std::string_view value);
// The items of a direct array, each as its value text; none when `v` is not one.
std::optional<std::vector<std::string_view>> array_items(std::string_view v);
// The value of `key` when it is a direct non-negative integer; none otherwise.
std::optional<std::uint64_t> integer_value(std::string_view dict, std::string_view key);
// The object number of a value that is one reference "n g R"; none for any other value.
std::optional<std::uint32_t> reference_in(std::string_view value);
// Calls `found(number)` for every reference "n g R" in `text`, strings, names and comments skipped. False
// when the text ends inside a string.
template <class F>
bool for_each_reference(std::string_view text, F&& found);

// One reference "n g R" of a text.
struct Reference {
  std::uint32_t number = 0;
  std::uint32_t generation = 0;
  std::size_t start = 0, end = 0;  // its span
  // Where its array's "[" stands when it is the array's first item (a destination); npos otherwise.
  std::size_t array = std::string_view::npos;
};
// Calls `at(reference)` for every reference of `text` in order; false when the text ends inside a string.
template <class F>
bool visit_references(std::string_view text, F&& at);

// `text` with every reference "n g R" for which `dropped(n)` holds written as null, or the whole array
// when the reference opens one (a destination), through Splice; none when `text` ends inside a string.
template <class F>
std::optional<std::string> with_references_nulled(std::string_view text, F&& dropped);

// Appends `piece` to `out`, set off by a blank where the two would otherwise read as one token
// ("/OpenAction" and "null" as "/OpenActionnull", "/Parent" and "5 0 R" as the name "/Parent5").
void append_token_text(std::string& out, std::string_view piece);

// A text written anew from `source` with spans of it replaced, in the order of their places: the one way
// the byte passes change the text of an object, every replacement set off from what stands before and
// after it as append_token_text sets pieces off.
class Splice {
 public:
  explicit Splice(std::string_view source) : source_(source) {}
  // Writes `value` in place of source[from, to); a span that begins before the end of the previous one is
  // left alone.
  void replace(std::size_t from, std::size_t to, std::string_view value);
  // The end of the source copied or replaced so far.
  std::size_t copied() const { return copied_; }
  std::string finish() &&;

 private:
  std::string_view source_;
  std::string out_;
  std::size_t copied_ = 0;
};

// The bytes of a literal "(...)" or hex "<...>" string token; none for any other token.
std::optional<std::string> string_bytes(std::string_view token);

// True when the file's header names PDF 1.5 or later, which object and cross-reference streams need.
bool version_has_object_streams(std::string_view pdf);

void append_number(std::string& out, std::uint64_t v);
// The bytes a field needs to hold `v`.
int bytes_for(std::uint64_t v);

// The one token scanner behind for_each_reference: the next token's span from `p`, its kind, and the
// position after it. Strings are one token; an unterminated one is an error.
enum class Token { End, Integer, Other, R, Error };
Token next_token(std::string_view s, std::size_t& p, std::string_view& text);

template <class F>
bool for_each_entry(std::string_view dict, F&& at) {
  std::size_t p = skip_space(dict, 0);
  if (!dict.substr(p).starts_with("<<")) return false;
  p += 2;
  for (;;) {
    p = skip_space(dict, p);
    if (dict.substr(p).starts_with(">>")) return true;
    if (p >= dict.size() || dict[p] != '/') return false;
    const std::size_t key_end = token_end(dict, p + 1);
    const std::size_t value_at = skip_space(dict, key_end);
    auto value_end = skip_value(dict, value_at);
    if (!value_end) return false;
    const std::string_view key = dict.substr(p, key_end - p), value = dict.substr(value_at, *value_end - value_at);
    if constexpr (std::is_same_v<decltype(at(key, value)), bool>) {
      if (!at(key, value)) return true;
    } else {
      at(key, value);
    }
    p = *value_end;
  }
}

template <class F>
bool visit_references(std::string_view text, F&& at) {
  constexpr std::size_t none = std::string_view::npos;
  std::size_t p = 0;
  std::string_view t, first, second;
  // How many integers directly precede the current token, and the "[" before the first and second.
  int integers = 0;
  std::size_t open_before_first = none, open_before_second = none, open_before = none;
  for (;;) {
    const Token k = next_token(text, p, t);
    if (k == Token::End) return true;
    if (k == Token::Error) return false;
    const std::size_t here = static_cast<std::size_t>(t.data() - text.data());
    if (k == Token::R && integers >= 2) {
      Reference r;
      if (std::from_chars(first.data(), first.data() + first.size(), r.number).ec == std::errc() &&
          std::from_chars(second.data(), second.data() + second.size(), r.generation).ec == std::errc()) {
        r.start = static_cast<std::size_t>(first.data() - text.data());
        r.end = p;
        r.array = open_before_first;
        at(static_cast<const Reference&>(r));
      }
      integers = 0;
      open_before = none;
      continue;
    }
    if (k == Token::Integer) {
      first = second;
      open_before_first = open_before_second;
      second = t;
      open_before_second = open_before;
      ++integers;
    } else {
      integers = 0;
    }
    open_before = t == "[" ? here : none;
  }
}

template <class F>
bool for_each_reference(std::string_view text, F&& found) {
  return visit_references(text, [&](const Reference& r) { found(r.number); });
}

template <class F>
std::optional<std::string> with_references_nulled(std::string_view text, F&& dropped) {
  Splice out(text);
  const bool whole = visit_references(text, [&](const Reference& r) {
    if (r.start < out.copied() || !dropped(r.number)) return;
    // A destination array leading to the page goes whole: [null /XYZ ...] still reads as a place.
    std::size_t from = r.start, to = r.end;
    if (r.array != std::string_view::npos && r.array >= out.copied()) {
      if (auto array_end = skip_value(text, r.array)) {
        from = r.array;
        to = *array_end;
      }
    }
    out.replace(from, to, "null");
  });
  if (!whole) return std::nullopt;
  return std::move(out).finish();
}

}  // namespace quorvan::core::raw
