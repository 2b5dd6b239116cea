/*
 * Checks one PDF value by recursive descent: the token scanner cuts the text, value() picks the
 * rule for the token, and dictionaries and arrays call value() again one level deeper. A single
 * position is passed by reference through all these calls, so each picks up where the last
 * stopped. The first fault is kept as text and false unwinds the whole descent, after which
 * value_end returns that text as the error. References go to the sink as they are met, so it may
 * have received some before a later fault fails the value.
 */
#include "pdf-core/syntax/strict_syntax.h"

#include <charconv>

#include "base/text/hex_digit.h"
#include "base/text/text_format.h"
#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/pdf/syntax_chars.h"

namespace quorvan::core::strict {
namespace {

using raw::Token;
using std::size_t;
using std::string_view;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A real as PDF writes one: a sign, digits and at most one point, with a digit somewhere; no exponent.
bool is_real(string_view t) {
  // At most one sign goes, so "-.5" passes, while "--5" stops at its second sign and "+" or "."
  // ends without a digit.
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  bool digit = false, point = false;
  for (char c : t) {
    if (is_digit(c)) {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// A token as a fault names it: short, in quotes.
std::string shown(string_view t) {
  constexpr size_t kShown = 24;
  return base::fill("'{}{}'", t.substr(0, kShown), t.size() > kShown ? "..." : "");
}

// Holds a view of the text and a reference to the sink, so both must outlive it.
class Reader {
 public:
  Reader(string_view s, const ReferenceSink& found) : s_(s), found_(found) {}

  // One value from `p`; `key` names the dictionary key it is the value of, if any.
  bool value(size_t& p, int depth, string_view key = {});
  std::string fault;

 private:
  // Returns false so that a caller can fail in one statement; callers pass that false up without
  // failing again, which keeps the innermost fault.
  bool fail(std::string text) {
    fault = std::move(text);
    return false;
  }
  bool dictionary(size_t& p, int depth);
  bool array(size_t& p, int depth);
  bool name(string_view t, bool key);
  bool hex_string(string_view t);
  bool integer_or_reference(size_t& p, string_view number);

  string_view s_;
  const ReferenceSink& found_;
};

bool Reader::value(size_t& p, int depth, string_view key) {
  // Tested before any token is read, so hostile nesting ends in a fault instead of exhausting the
  // stack.
  if (depth > raw::kMaxDepth) return fail(base::fill("values are nested deeper than {}", raw::kMaxDepth));
  string_view t;
  switch (raw::next_token(s_, p, t)) {
    case Token::End:
      return fail("the text ends where a value belongs");
    case Token::Error:
      return fail(s_[p] == '(' ? "a string is not closed" : "a hex string is not closed");
    case Token::R:
      return fail("'R' stands without an object number and generation");
    case Token::Integer:
      return integer_or_reference(p, t);
    case Token::Other:
      break;
  }
  switch (t[0]) {
    case '(':
      return true;
    case '<':
      return t == "<<" ? dictionary(p, depth) : hex_string(t);
    case '/':
      return name(t, false);
    case '[':
      return array(p, depth);
    default:
      break;
  }
  // Only dictionary() passes a key, so "<< /A >>" is reported as a missing value here, while a
  // stray ">>" elsewhere gets the general message below.
  if (!key.empty() && t == ">>") return fail(base::fill("the dictionary key {} has no value", shown(key)));
  if (!pdf::is_pdf_regular(t[0])) return fail(base::fill("{} stands where a value belongs", shown(t)));
  if (is_real(t) || t == "true" || t == "false" || t == "null") return true;
  return fail(base::fill("{} is no number or keyword of PDF", shown(t)));
}

// An integer, or the reference it opens: a second integer and "R" follow.
bool Reader::integer_or_reference(size_t& p, string_view number) {
  // The lookahead runs on its own positions and p moves only once "n g R" is complete. In "[1 2
  // 3]" the 1 is therefore accepted alone and the 2 is still there for the next call.
  const size_t g_at = raw::skip_space(s_, p);
  if (g_at >= s_.size() || !is_digit(s_[g_at])) return true;
  const size_t g_end = raw::token_end(s_, g_at);
  const size_t r_at = raw::skip_space(s_, g_end);
  if (r_at >= s_.size() || s_[r_at] != 'R' || raw::token_end(s_, r_at) != r_at + 1) return true;
  const string_view generation = s_.substr(g_at, g_end - g_at);
  if (!raw::is_integer(generation)) return true;
  std::uint32_t n = 0, g = 0;
  const auto [n_end, n_ec] = std::from_chars(number.data(), number.data() + number.size(), n);
  const auto [g_last, g_ec] = std::from_chars(generation.data(), generation.data() + generation.size(), g);
  // The first-digit test refuses signed object numbers, and from_chars reports those too large for
  // 32 bits.
  if (!is_digit(number[0]) || n_ec != std::errc() || g_ec != std::errc() || n > raw::kMaxObjects || g > 65535) {
    return fail(base::fill("{} {} R is no reference PDF allows", number, generation));
  }
  found_(n, g);
  p = r_at + 1;
  return true;
}

bool Reader::dictionary(size_t& p, int depth) {
  for (;;) {
    string_view key;
    switch (raw::next_token(s_, p, key)) {
      case Token::End:
        return fail("a dictionary is not closed");
      case Token::Error:
        return fail("a string is not closed");
      default:
        break;
    }
    if (key == ">>") return true;
    if (key[0] != '/') return fail(base::fill("the dictionary key {} is not a name", shown(key)));
    if (!name(key, true) || !value(p, depth + 1, key)) return false;
  }
}

bool Reader::array(size_t& p, int depth) {
  for (;;) {
    // The bracket is looked for before value() runs, since value() would take "]" as a fault; this
    // also lets "[]" through.
    p = raw::skip_space(s_, p);
    if (p >= s_.size()) return fail("an array is not closed");
    if (s_[p] == ']') {
      ++p;
      return true;
    }
    if (!value(p, depth + 1)) return false;
  }
}

bool Reader::name(string_view t, bool key) {
  for (size_t i = t.find('#'); i != string_view::npos; i = t.find('#', i + 1)) {
    // The view includes the slash: in "/A#4" i is 2 and the size 4, so the second digit is
    // missing.
    if (i + 2 >= t.size() || base::hex_digit_value(t[i + 1]) < 0 || base::hex_digit_value(t[i + 2]) < 0) {
      return fail(base::fill("the name {} has a '#' without two hex digits", shown(t)));
    }
  }
  // A control byte is no part of a name's syntax (qpdf reads it as an unknown token): a name writes it as #xx.
  for (char c : t) {
    if (static_cast<unsigned char>(c) < 0x21) {
      return fail(base::fill("the name {} holds the control byte {:#04x}", shown(t), static_cast<unsigned char>(c)));
    }
  }
  // A key written against its value ("/D" and "null" as "/Dnull") swallows it: the next key becomes the value.
  if (key) {
    for (string_view joined : {"null", "true", "false"}) {
      // The extra one counts the slash, so the plain key "/null" (5 bytes) passes and "/Dnull" (6)
      // is refused.
      if (t.size() > joined.size() + 1 && t.ends_with(joined)) {
        return fail(base::fill("the dictionary key {} runs into the value '{}'", shown(t), joined));
      }
    }
  }
  return true;
}

bool Reader::hex_string(string_view t) {
  // Drops both angle brackets; "<>" leaves nothing to check and passes.
  for (char c : t.substr(1, t.size() - 2)) {
    if (!pdf::is_pdf_space(c) && base::hex_digit_value(c) < 0) {
      return fail(base::fill("the hex string {} holds a byte that is no hex digit", shown(t)));
    }
  }
  return true;
}

}  // namespace

std::expected<size_t, std::string> value_end(string_view s, size_t p, const ReferenceSink& found) {
  Reader reader(s, found);
  // Text after the value is not looked at; the caller continues from the returned position.
  if (!reader.value(p, 0)) return std::unexpected(std::move(reader.fault));
  return p;
}

std::optional<size_t> keyword_end(string_view s, size_t p, string_view keyword) {
  p = raw::skip_space(s, p);
  if (!s.substr(p).starts_with(keyword)) return std::nullopt;
  p += keyword.size();
  // A regular byte here means a longer word, so "endobjx" does not match "endobj".
  if (p < s.size() && pdf::is_pdf_regular(s[p])) return std::nullopt;
  return p;
}

}  // namespace quorvan::core::strict
