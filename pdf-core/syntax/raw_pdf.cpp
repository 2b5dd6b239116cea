/*
 * Scans PDF object syntax as text and writes changed text back, working on views into the caller's
 * buffer rather than building objects. skip_space and token_end find boundaries, skip_value builds
 * on them to find where one whole value ends, and the dictionary and array readers cut their
 * pieces with it. integer_value and reference_in then demand that a piece is used up to its last
 * character. Edits go the other way: with_entries turns them into spans of the source, which
 * Splice takes from left to right. Returned views stay good only as long as the text they were cut
 * from.
 */
#include "pdf-core/syntax/raw_pdf.h"

#include <algorithm>

#include "base/text/hex_digit.h"
#include "pdf-core/pdf/syntax_chars.h"

namespace quorvan::core::raw {

using pdf::is_pdf_delimiter;
using pdf::is_pdf_regular;
using pdf::is_pdf_space;
using std::size_t;
using std::string_view;

// A comment runs up to its line end, which the next turn takes as space. The result is s.size()
// when nothing else follows.
size_t skip_space(string_view s, size_t p) {
  while (p < s.size()) {
    if (is_pdf_space(s[p])) {
      ++p;
    } else if (s[p] == '%') {
      while (p < s.size() && s[p] != '\n' && s[p] != '\r') ++p;
    } else {
      break;
    }
  }
  return p;
}

std::optional<StartXref> last_startxref(string_view pdf, size_t last) {
  const size_t at = pdf.rfind("startxref", last);
  if (at == string_view::npos) return std::nullopt;
  // Nine is the length of the word. With the word at 500, then a line end and 116, number_at
  // leaves p at 513.
  size_t p = at + 9;
  const auto offset = number_at<std::uint64_t>(pdf, p);
  if (!offset) return std::nullopt;
  return StartXref{at, *offset, p};
}

size_t token_end(string_view s, size_t p) {
  while (p < s.size() && is_pdf_regular(s[p])) ++p;
  return p;
}

bool is_integer(string_view t) {
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  // The second empty test refuses a sign alone, which all_of would accept.
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

// The end of the literal string that opens at `p`; none when it never closes.
std::optional<size_t> literal_end(string_view s, size_t p) {
  // Counts unescaped parentheses from the opening one on: in (a(b)c) the count goes 1, 2, 1, 0,
  // and only the last one closes the string.
  int open = 0;
  for (; p < s.size(); ++p) {
    if (s[p] == '\\') {
      // Steps over the escaped character, so an escaped parenthesis does not count.
      ++p;
    } else if (s[p] == '(') {
      ++open;
    } else if (s[p] == ')' && --open == 0) {
      return p + 1;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<size_t> skip_value(string_view s, size_t p, int depth) {
  // Each level of nesting is one recursive call, so this bound limits the stack that nested text
  // can use.
  if (depth > kMaxDepth) return std::nullopt;
  p = skip_space(s, p);
  if (p >= s.size()) return std::nullopt;
  const char c = s[p];
  if (c == '(') return literal_end(s, p);
  // Tested before the single "<", or a dictionary would be taken for a hex string.
  if (c == '<' && p + 1 < s.size() && s[p + 1] == '<') {
    p += 2;
    // Keys and values are skipped alike here; for_each_entry is what checks that they pair up.
    for (;;) {
      p = skip_space(s, p);
      if (s.substr(p).starts_with(">>")) return p + 2;
      auto next = skip_value(s, p, depth + 1);
      if (!next) return std::nullopt;
      p = *next;
    }
  }
  if (c == '<') {
    // The digits are not checked here; string_bytes refuses bad ones.
    const size_t close = s.find('>', p);
    if (close == string_view::npos) return std::nullopt;
    return close + 1;
  }
  if (c == '[') {
    ++p;
    for (;;) {
      p = skip_space(s, p);
      if (p < s.size() && s[p] == ']') return p + 1;
      auto next = skip_value(s, p, depth + 1);
      if (!next) return std::nullopt;
      p = *next;
    }
  }
  if (c == '/') return token_end(s, p + 1);
  // A closing mark where a value should start, as after the key in <</A>>, is no value.
  if (is_pdf_delimiter(c)) return std::nullopt;
  const size_t end = token_end(s, p);
  // An integer may open a reference, so two more tokens are looked at: [5 0 R 7] holds two items,
  // [5 0 7] three. Without the R only the first integer is taken.
  if (is_integer(s.substr(p, end - p))) {
    const size_t g = skip_space(s, end);
    const size_t g_end = token_end(s, g);
    if (g_end > g && is_integer(s.substr(g, g_end - g))) {
      const size_t r = skip_space(s, g_end);
      const size_t r_end = token_end(s, r);
      if (s.substr(r, r_end - r) == "R") return r_end;
    }
  }
  return end;
}

std::optional<string_view> dict_value(string_view dict, string_view key) {
  std::optional<string_view> found;
  for_each_entry(dict, [&](string_view k, string_view v) {
    // The walk stops at the first match, so a later entry of the same key is not seen, nor is
    // broken text after it.
    if (k != key) return true;
    found = v;
    return false;
  });
  return found;
}

std::optional<std::string> with_entries(string_view dict, std::span<const EntryEdit> edits) {
  if (!dict.starts_with("<<")) return std::nullopt;
  struct Change {
    size_t from, to;
    string_view text;
  };
  std::vector<Change> changes;
  std::string added;
  for (const EntryEdit& e : edits) {
    bool found = false;
    const bool read = for_each_entry(dict, [&](string_view k, string_view v) {
      if (k != e.key) return true;
      found = true;
      // The views point into `dict`, so pointer differences give their offsets there.
      const size_t value_at = static_cast<size_t>(v.data() - dict.data());
      if (e.value) {
        changes.push_back({value_at, value_at + v.size(), *e.value});
      } else {
        // Taking out an entry covers the key, the value and whatever stands between them.
        changes.push_back({static_cast<size_t>(k.data() - dict.data()), value_at + v.size(), {}});
      }
      return false;
    });
    if (!read) return std::nullopt;
    if (!found && e.value) {
      append_token_text(added, e.key);
      append_token_text(added, *e.value);
    }
  }
  if (!added.empty()) changes.push_back({2, 2, added});
  std::stable_sort(changes.begin(), changes.end(), [](const Change& x, const Change& y) { return x.from < y.from; });
  Splice out(dict);
  for (const Change& c : changes) out.replace(c.from, c.to, c.text);
  return std::move(out).finish();
}

std::optional<std::string> with_entry(string_view dict, string_view key, string_view value) {
  const EntryEdit edit{key, value};
  return with_entries(dict, std::span(&edit, 1));
}

void append_token_text(std::string& out, string_view piece) {
  if (piece.empty()) return;
  // A name's slash alone is an empty name: what follows would extend it.
  if (!out.empty() && (is_pdf_regular(out.back()) || out.back() == '/') && is_pdf_regular(piece.front())) {
    out.push_back(' ');
  }
  out.append(piece);
}

void Splice::replace(size_t from, size_t to, string_view value) {
  // Spans must come in rising order: after [10, 14) is replaced, one from 12 is dropped without
  // notice and one from 14 is taken.
  if (from < copied_ || to < from || to > source_.size()) return;
  append_token_text(out_, source_.substr(copied_, from - copied_));
  append_token_text(out_, value);
  copied_ = to;
}

std::string Splice::finish() && {
  append_token_text(out_, source_.substr(copied_));
  copied_ = source_.size();
  return std::move(out_);
}

std::optional<std::vector<string_view>> array_items(string_view v) {
  if (!v.starts_with("[")) return std::nullopt;
  std::vector<string_view> out;
  // The last character is taken to be the closing bracket, as it is in a value cut out by
  // skip_value.
  const string_view inner = v.substr(0, v.size() - 1);
  size_t p = 1;
  for (;;) {
    p = skip_space(inner, p);
    if (p >= inner.size()) return out;
    auto end = skip_value(inner, p);
    if (!end) return std::nullopt;
    out.push_back(inner.substr(p, *end - p));
    p = *end;
  }
}

std::optional<std::uint64_t> integer_value(string_view dict, string_view key) {
  auto v = dict_value(dict, key);
  if (!v) return std::nullopt;
  size_t p = 0;
  auto n = number_at<std::uint64_t>(*v, p);
  // The number must be the whole value: for "5 0 R" it reads 5 and stops at 1 of 5, so a reference
  // is not taken for an integer.
  if (!n || p != v->size()) return std::nullopt;
  return n;
}

std::optional<std::uint32_t> reference_in(string_view value) {
  size_t p = 0;
  auto number = number_at<std::uint32_t>(value, p);
  auto gen = number_at<std::uint32_t>(value, p);
  // Exactly one character may be left after the two numbers, which also keeps back() from an empty
  // view.
  if (!number || !gen || skip_space(value, p) + 1 != value.size() || value.back() != 'R') return std::nullopt;
  return number;
}

// `text` is left as it was on End and Error, so the kind must be looked at first.
Token next_token(string_view s, size_t& p, string_view& text) {
  p = skip_space(s, p);
  if (p >= s.size()) return Token::End;
  const size_t start = p;
  const char c = s[p];
  if (c == '(') {
    auto end = literal_end(s, p);
    if (!end) return Token::Error;
    p = *end;
  } else if (c == '<' && p + 1 < s.size() && s[p + 1] == '<') {
    p += 2;
  } else if (c == '<') {
    const size_t close = s.find('>', p);
    if (close == string_view::npos) return Token::Error;
    p = close + 1;
  } else if (c == '/') {
    p = token_end(s, p + 1);
  } else if (is_pdf_delimiter(c)) {
    p += (c == '>' && p + 1 < s.size() && s[p + 1] == '>') ? 2 : 1;
  } else {
    p = token_end(s, p);
    text = s.substr(start, p - start);
    if (text == "R") return Token::R;
    return is_integer(text) ? Token::Integer : Token::Other;
  }
  text = s.substr(start, p - start);
  return Token::Other;
}

std::optional<std::string> string_bytes(string_view t) {
  std::string out;
  if (t.size() >= 2 && t.front() == '<' && t.back() == '>') {
    // The first digit of a pair waits in `high`; -1 means none is waiting.
    int high = -1;
    for (char c : t.substr(1, t.size() - 2)) {
      if (is_pdf_space(c)) continue;
      const int d = base::hex_digit_value(c);
      if (d < 0) return std::nullopt;
      if (high < 0) {
        high = d;
      } else {
        out.push_back(static_cast<char>(high * 16 + d));
        high = -1;
      }
    }
    // An odd last digit is read as if a 0 followed: <901FA> gives the bytes 90, 1F and A0.
    if (high >= 0) out.push_back(static_cast<char>(high * 16));
    return out;
  }
  if (t.size() < 2 || t.front() != '(' || t.back() != ')') return std::nullopt;
  const string_view s = t.substr(1, t.size() - 2);
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\r') {
      // CR LF counts as one line end, so either form gives a single LF.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out.push_back('\n');
      continue;
    }
    if (c != '\\' || i + 1 == s.size()) {
      out.push_back(c);
      continue;
    }
    c = s[++i];
    switch (c) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case '\r':
        // An escaped line end joins two lines and adds no byte.
        if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        break;
      case '\n':
        break;
      default:
        if (c >= '0' && c <= '7') {
          int v = c - '0';
          // At most three octal digits in all: 053 gives 5 * 8 + 3 = 43, and a fourth digit stands
          // for itself.
          for (int more = 0; more < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++more)
            v = v * 8 + (s[++i] - '0');
          // Three digits can pass one byte: 777 is 511, of which the low byte 255 is kept.
          out.push_back(static_cast<char>(v & 0xff));
        } else {
          // Any other escaped character stands for itself, the backslash and both parentheses
          // among them.
          out.push_back(c);
        }
    }
  }
  return out;
}

bool version_has_object_streams(string_view s) {
  // The length test comes before s[6] and s[7] are read.
  if (!s.starts_with("%PDF-") || s.size() < 8 || s[6] != '.') return false;
  const char major = s[5], minor = s[7];
  if (major < '1' || major > '9' || minor < '0' || minor > '9') return false;
  // Digits compare as characters: 1.4 fails, 1.5 and 2.0 pass.
  return major > '1' || minor >= '5';
}

void append_number(std::string& out, std::uint64_t v) {
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

int bytes_for(std::uint64_t v) {
  // Zero still takes one byte; 255 takes one, 256 two. Stopping at 8 keeps the shift below 64
  // bits, past which it is undefined.
  int n = 1;
  while (n < 8 && (v >> (8 * n)) != 0) ++n;
  return n;
}

}  // namespace quorvan::core::raw
