#include "base/json/json_view.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/json/json_parse.h"
#include "base/json/json_read.h"
#include "base/text/hex_digit.h"

namespace quorvan::jv {
namespace {

constexpr int kMaxDepth = 128;
// Containers at least this long are recorded in an index; shorter ones are cheap to scan again.
constexpr std::ptrdiff_t kIndexedLength = 4096;

bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Eight bytes of text at `p` with '0' taken from each, first byte lowest; the caller checks that
// eight bytes are there.
std::uint64_t digits_at(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w ^ 0x3030303030303030ull;
}

// How many of those eight bytes lead as digits (0..8). Long arrays of small numbers are the large
// arguments; measuring a number this way costs no branch on its length.
unsigned leading_digits(std::uint64_t t) {
  constexpr std::uint64_t kLow = 0x0F0F0F0F0F0F0F0Full, kSix = 0x0606060606060606ull, kHigh = 0xF0F0F0F0F0F0F0F0ull;
  const std::uint64_t non_digit = (t | ((t & kLow) + kSix)) & kHigh;
  return non_digit ? static_cast<unsigned>(std::countr_zero(non_digit)) / 8 : 8;
}

unsigned digit(std::uint64_t t, unsigned i) { return static_cast<unsigned>(t >> (8 * i)) & 0xFF; }

// A validating scanner over the text; every function advances `p` past what it accepted. With
// `record`, large containers are noted as they close; with `lookup`, recorded ones are jumped over.
struct Scanner {
  const char* p;
  const char* end;
  Index* record = nullptr;
  const Index* lookup = nullptr;

  bool closed(const char* open) {
    if (record && p - open >= kIndexedLength) record->large.emplace_back(open, p);
    return true;
  }

  // "123," as one step: a plain integer and its comma.
  bool integer_then_comma() {
    const std::uint64_t t = digits_at(p);
    const unsigned n = leading_digits(t);
    if (n == 0 || n == 8 || (n > 1 && digit(t, 0) == 0) || p[n] != ',') return false;
    p += n + 1;
    return true;
  }

  void skip_ws() {
    while (p < end && is_ws(*p)) ++p;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end - p) < word.size() || std::string_view(p, word.size()) != word) return false;
    p += word.size();
    return true;
  }

  bool digits() {
    const char* start = p;
    while (p < end && is_digit(*p)) ++p;
    return p > start;
  }

  bool number() {
    if (p < end && *p == '-') ++p;
    if (p >= end) return false;
    if (*p == '0') {
      ++p;
    } else if (!digits()) {
      return false;
    }
    if (p < end && *p == '.') {
      ++p;
      if (!digits()) return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      if (!digits()) return false;
    }
    return true;
  }

  bool hex4(unsigned& out) {
    if (end - p < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int h = base::hex_digit_value(p[i]);
      if (h < 0) return false;
      out = out * 16 + static_cast<unsigned>(h);
    }
    p += 4;
    return true;
  }

  // One UTF-8 sequence starting at a byte of 0x80 or more.
  bool utf8() {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const auto left = end - p;
    unsigned char c = u[0];
    int n = 0;
    unsigned cp = 0;
    if (c >= 0xC2 && c <= 0xDF)
      n = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
      n = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
      n = 3, cp = c & 0x07;
    else
      return false;
    if (left <= n) return false;
    for (int i = 1; i <= n; ++i) {
      if ((u[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (u[i] & 0x3F);
    }
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    p += n + 1;
    return true;
  }

  bool string() {
    ++p;  // the opening quote
    while (p < end) {
      const char c = *p;
      if (c == '"') {
        ++p;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        ++p;
        if (p >= end) return false;
        const char e = *p++;
        if (e == 'u') {
          unsigned u = 0;
          if (!hex4(u)) return false;
          if (u >= 0xDC00 && u <= 0xDFFF) return false;
          if (u >= 0xD800 && u <= 0xDBFF) {
            unsigned low = 0;
            if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
            p += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          }
        } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') {
          return false;
        }
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        if (!utf8()) return false;
      } else {
        ++p;
      }
    }
    return false;
  }

  bool value(int depth) {
    if (p >= end) return false;
    if (lookup && (*p == '[' || *p == '{')) {
      if (const char* e = lookup->end_of(p)) {
        p = e;
        return true;
      }
    }
    switch (*p) {
      case 'n':
        return literal("null");
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case '"':
        return string();
      case '[':
        return array(depth + 1);
      case '{':
        return object(depth + 1);
      default:
        return number();
    }
  }

  // The container opening at `p`, its items read by `item` and separated by commas, up to `close`.
  template <class Item>
  bool items(int depth, char close, Item item) {
    if (depth > kMaxDepth) return false;
    const char* open = p;
    ++p;
    skip_ws();
    if (p < end && *p == close) {
      ++p;
      return closed(open);
    }
    while (true) {
      if (!item()) return false;
      skip_ws();
      if (p >= end) return false;
      if (*p == ',') {
        ++p;
        continue;
      }
      if (*p == close) {
        ++p;
        return closed(open);
      }
      return false;
    }
  }

  bool array(int depth) {
    return items(depth, ']', [&] {
      while (end - p >= 8 && integer_then_comma()) {
      }
      skip_ws();
      return value(depth);
    });
  }

  bool object(int depth) {
    return items(depth, '}', [&] {
      skip_ws();
      if (p >= end || *p != '"' || !string()) return false;
      skip_ws();
      if (p >= end || *p != ':') return false;
      ++p;
      skip_ws();
      return value(depth);
    });
  }
};

// Past one value of text already validated.
const char* skip(const char* p, const char* end, const Index* index) {
  Scanner s{p, end, nullptr, index};
  s.value(0);
  return s.p;
}

// Calls `each(key, value)` for the items of a validated array or object in text order; `key` is the
// quoted key text of a member, empty for an element.
template <class Each>
void walk(Span container, Each each) {
  const bool keyed = container.text.front() == '{';
  Scanner s{container.text.data() + 1, container.text.data() + container.text.size(), nullptr, container.index};
  while (true) {
    s.skip_ws();
    if (s.p >= s.end || *s.p == ']' || *s.p == '}') break;
    std::string_view key;
    if (keyed) {
      const char* key_start = s.p;
      s.string();
      key = std::string_view(key_start, static_cast<std::size_t>(s.p - key_start));
      s.skip_ws();
      ++s.p;  // ':'
      s.skip_ws();
    }
    const char* v = s.p;
    s.p = skip(s.p, s.end, container.index);
    each(key, Span{std::string_view(v, static_cast<std::size_t>(s.p - v)), container.index});
    s.skip_ws();
    if (s.p < s.end && *s.p == ',') ++s.p;
  }
}

std::string unescape_key(std::string_view quoted) {
  if (quoted.find('\\') == std::string_view::npos) return std::string(quoted.substr(1, quoted.size() - 2));
  return nlohmann::json::parse(quoted).get<std::string>();
}

}  // namespace

Kind Span::kind() const {
  switch (text.empty() ? 'n' : text.front()) {
    case 'n':
      return Kind::Null;
    case 't':
    case 'f':
      return Kind::Bool;
    case '"':
      return Kind::String;
    case '[':
      return Kind::Array;
    case '{':
      return Kind::Object;
    default:
      return Kind::Number;
  }
}

const char* Index::end_of(const char* open) const {
  auto it = std::lower_bound(large.begin(), large.end(), open,
                             [](const auto& entry, const char* at) { return entry.first < at; });
  return it != large.end() && it->first == open ? it->second : nullptr;
}

std::optional<Span> validate(std::string_view text, Index* index) {
  if (index) index->large.clear();
  Scanner s{text.data(), text.data() + text.size(), index};
  s.skip_ws();
  const char* start = s.p;
  bool ok = s.value(0);
  const char* stop = s.p;
  s.skip_ws();
  ok = ok && s.p == s.end;
  if (index) {
    if (ok)
      std::sort(index->large.begin(), index->large.end());  // they were noted as they closed
    else
      index->large.clear();
  }
  if (!ok) return std::nullopt;
  return Span{std::string_view(start, static_cast<std::size_t>(stop - start)), index};
}

std::vector<Member> members(Span object) {
  std::vector<Member> out;
  if (object.kind() != Kind::Object) return out;
  walk(object, [&](std::string_view key, Span value) { out.push_back({unescape_key(key), value}); });
  return out;
}

std::vector<Span> elements(Span array) {
  std::vector<Span> out;
  if (array.kind() != Kind::Array) return out;
  walk(array, [&](std::string_view, Span value) { out.push_back(value); });
  return out;
}

std::size_t element_count(Span array) {
  std::size_t n = 0;
  if (array.kind() == Kind::Array) walk(array, [&](std::string_view, Span) { ++n; });
  return n;
}

std::expected<nlohmann::json, std::string> checked_json(Span v) {
  auto value = json::parse_text(v.text);
  if (!value) return std::unexpected(std::move(value.error().out_of_range));
  return std::move(*value);
}

nlohmann::json to_json(Span v) { return checked_json(v).value_or(nlohmann::json(nlohmann::json::value_t::discarded)); }

std::string describe(Span v) {
  switch (v.kind()) {
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      return "map";
    default:
      return json::describe(to_json(v));
  }
}

std::expected<std::vector<std::uint8_t>, std::string> decode_bytes(Span v) {
  if (v.kind() != Kind::Array) return std::unexpected(json::invalid_type(to_json(v), "a sequence"));
  std::vector<std::uint8_t> out;
  // In an array of numbers every comma separates two elements: the count is exact for the common case.
  out.reserve(static_cast<std::size_t>(std::count(v.text.begin(), v.text.end(), ',')) + 1);
  const char* p = v.text.data() + 1;
  const char* const stop = v.text.data() + v.text.size();
  const char* const end = stop - 1;  // the closing bracket
  while (true) {
    // "0," to "255," in one step; anything else takes the careful road below.
    while (stop - p >= 8) {
      const std::uint64_t t = digits_at(p);
      const unsigned n = leading_digits(t);
      // Place values of the first three digits by the number's length, so that no branch depends on it.
      static constexpr std::uint16_t kPlace[9][3] = {{0, 0, 0}, {1, 0, 0}, {10, 1, 0}, {100, 10, 1}};
      const unsigned value = digit(t, 0) * kPlace[n][0] + digit(t, 1) * kPlace[n][1] + digit(t, 2) * kPlace[n][2];
      if (n - 1 > 2 || value > 255 || p[n] != ',') break;
      out.push_back(static_cast<std::uint8_t>(value));
      p += n + 1;
    }
    while (p < end && is_ws(*p)) ++p;
    if (p >= end) break;
    const char* start = p;
    unsigned value = 0;
    int n = 0;
    while (p < end && is_digit(*p) && n < 4) {
      value = value * 10 + static_cast<unsigned>(*p - '0');
      ++p;
      ++n;
    }
    const bool plain = n > 0 && value <= 255 && (p >= end || *p == ',' || is_ws(*p));
    if (!plain) {
      const char* after = skip(start, end, v.index);
      std::uint8_t unused = 0;
      auto element = checked_json(Span{std::string_view(start, static_cast<std::size_t>(after - start))});
      if (!element) return std::unexpected(std::move(element.error()));
      auto st = json::read(*element, unused);
      if (!st) return std::unexpected(std::move(st.error()));
      // A value that reads as a byte all the same, such as -0.
      p = after;
      value = unused;
    }
    out.push_back(static_cast<std::uint8_t>(value));
    while (p < end && is_ws(*p)) ++p;
    if (p < end && *p == ',') ++p;
  }
  return out;
}

}  // namespace quorvan::jv
