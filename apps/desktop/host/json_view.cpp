/*
 * Reads JSON in place, without building a tree for the whole text. `validate` scans the text once
 * against the grammar and answers a span over its single value; the other functions cut that span
 * into smaller ones or convert it. They run the same scanner again but ignore its verdict, so they
 * must be given only spans that come from validated text. Spans point into the caller's text,
 * which has to outlive them. nlohmann::json is used just where a value or an escaped key has to be
 * decoded.
 */
#include "apps/desktop/host/json_view.h"

#include <algorithm>

#include "pdf-core/util/json_read.h"

namespace quorvan::host::jv {
namespace {

// Bounds the recursion between value, array and object, so deeply nested input can't exhaust the
// stack. The outermost container has depth 1: 128 nested arrays pass, the 129th is refused.
constexpr int kMaxDepth = 128;

bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A validating scanner over the text; every function advances `p` past what it accepted.
struct Scanner {
  const char* p;
  const char* end;

  void skip_ws() {
    while (p < end && is_ws(*p)) ++p;
  }

  // Looks only at the word itself: for "nullx" it accepts "null" and leaves the "x" for the caller
  // to refuse.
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
    // Nothing more is read after a leading zero. In "01" the scan stops before the "1", and the
    // caller refuses it because it expects a comma, a bracket or the end.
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

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Builds the code unit digit by digit: "00e9" becomes 14 * 16 + 9 = 233. `p` moves only when all
  // four digits are good.
  bool hex4(unsigned& out) {
    if (end - p < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int h = hex(p[i]);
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
    // C0 and C1 could only start overlong forms, F5 and above would pass U+10FFFF, and 80 to BF
    // are continuation bytes, so none of them may lead. E2 82 AC gives n = 2 and ends with cp =
    // 0x20AC.
    if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
    else return false;
    // `left` counts the lead byte too, so n + 1 bytes are needed.
    if (left <= n) return false;
    for (int i = 1; i <= n; ++i) {
      if ((u[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (u[i] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the Unicode range: E0 80 80 decodes to 0,
    // and ED A0 80 to 0xD800. Two-byte forms need no check, as a lead of C2 already gives at least
    // 0x80.
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    p += n + 1;
    return true;
  }

  // Expects `p` on the opening quote. Checks the contents without decoding them; a string that
  // runs into the end of the text is refused.
  bool string() {
    ++p;  // the opening quote
    while (p < end) {
      const char c = *p;
      if (c == '"') {
        ++p;
        return true;
      }
      // The cast matters where char is signed: bytes of 0x80 and more would be negative there and
      // count as control characters.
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

  // Expects `p` past any white space. The first character settles the kind; whatever fits no other
  // case goes to `number`, which refuses it if it isn't one.
  bool value(int depth) {
    if (p >= end) return false;
    switch (*p) {
      case 'n': return literal("null");
      case 't': return literal("true");
      case 'f': return literal("false");
      case '"': return string();
      case '[': return array(depth + 1);
      case '{': return object(depth + 1);
      default: return number();
    }
  }

  bool array(int depth) {
    if (depth > kMaxDepth) return false;
    ++p;
    skip_ws();
    // An empty array is recognised only here, before the first element. After a comma a value is
    // required, so "[1,]" is refused.
    if (p < end && *p == ']') {
      ++p;
      return true;
    }
    while (true) {
      skip_ws();
      // Long arrays of numbers are the common large argument: keep their loop tight.
      if (p < end && is_digit(*p)) {
        if (!number()) return false;
      } else if (!value(depth)) {
        return false;
      }
      skip_ws();
      if (p >= end) return false;
      if (*p == ',') {
        ++p;
        continue;
      }
      if (*p == ']') {
        ++p;
        return true;
      }
      return false;
    }
  }

  bool object(int depth) {
    if (depth > kMaxDepth) return false;
    ++p;
    skip_ws();
    if (p < end && *p == '}') {
      ++p;
      return true;
    }
    while (true) {
      skip_ws();
      // A key is required after a comma as well, so a trailing comma before "}" is refused.
      // Repeated keys are accepted.
      if (p >= end || *p != '"' || !string()) return false;
      skip_ws();
      if (p >= end || *p != ':') return false;
      ++p;
      skip_ws();
      if (!value(depth)) return false;
      skip_ws();
      if (p >= end) return false;
      if (*p == ',') {
        ++p;
        continue;
      }
      if (*p == '}') {
        ++p;
        return true;
      }
      return false;
    }
  }
};

// Past one value of text already validated.
const char* skip(const char* p, const char* end) {
  Scanner s{p, end};
  s.value(0);
  return s.p;
}

// `quoted` includes both quotes, which the parser needs. Without a backslash the bytes between
// them are the key already, and the parse is saved.
std::string unescape_key(std::string_view quoted) {
  if (quoted.find('\\') == std::string_view::npos) return std::string(quoted.substr(1, quoted.size() - 2));
  return nlohmann::json::parse(quoted).get<std::string>();
}

}  // namespace

// Judges by the first character alone, which is enough for a validated span without leading white
// space. An empty span counts as null.
Kind Span::kind() const {
  switch (text.empty() ? 'n' : text.front()) {
    case 'n': return Kind::Null;
    case 't':
    case 'f': return Kind::Bool;
    case '"': return Kind::String;
    case '[': return Kind::Array;
    case '{': return Kind::Object;
    default: return Kind::Number;
  }
}

// White space around the value is dropped and anything else after it refuses the text: " [1] "
// gives "[1]", while "1 2" and an empty text give none.
std::optional<Span> validate(std::string_view text) {
  Scanner s{text.data(), text.data() + text.size()};
  s.skip_ws();
  const char* start = s.p;
  if (!s.value(0)) return std::nullopt;
  const char* stop = s.p;
  s.skip_ws();
  if (s.p != s.end) return std::nullopt;
  return Span{std::string_view(start, static_cast<std::size_t>(stop - start))};
}

// Members come in text order with duplicate keys kept, so the caller decides which one counts.
// Anything but an object gives an empty list.
std::vector<Member> members(Span object) {
  std::vector<Member> out;
  if (object.kind() != Kind::Object) return out;
  Scanner s{object.text.data() + 1, object.text.data() + object.text.size()};
  while (true) {
    s.skip_ws();
    // The closing brace is not a quote, so it ends the loop, also for "{}".
    if (s.p >= s.end || *s.p != '"') break;
    const char* key_start = s.p;
    s.string();
    std::string key = unescape_key(std::string_view(key_start, static_cast<std::size_t>(s.p - key_start)));
    s.skip_ws();
    ++s.p;  // ':'
    s.skip_ws();
    const char* v = s.p;
    s.p = skip(s.p, s.end);
    out.push_back({std::move(key), Span{std::string_view(v, static_cast<std::size_t>(s.p - v))}});
    s.skip_ws();
    if (s.p < s.end && *s.p == ',') ++s.p;
  }
  return out;
}

std::vector<Span> elements(Span array) {
  std::vector<Span> out;
  if (array.kind() != Kind::Array) return out;
  Scanner s{array.text.data() + 1, array.text.data() + array.text.size()};
  while (true) {
    s.skip_ws();
    if (s.p >= s.end || *s.p == ']') break;
    const char* v = s.p;
    s.p = skip(s.p, s.end);
    out.push_back(Span{std::string_view(v, static_cast<std::size_t>(s.p - v))});
    s.skip_ws();
    if (s.p < s.end && *s.p == ',') ++s.p;
  }
  return out;
}

// Walks the values because counting commas would go wrong on nested ones: [[1,2],"a,b"] has two
// elements but three commas.
std::size_t element_count(Span array) {
  if (array.kind() != Kind::Array) return 0;
  std::size_t n = 0;
  Scanner s{array.text.data() + 1, array.text.data() + array.text.size()};
  while (true) {
    s.skip_ws();
    if (s.p >= s.end || *s.p == ']') break;
    s.p = skip(s.p, s.end);
    ++n;
    s.skip_ws();
    if (s.p < s.end && *s.p == ',') ++s.p;
  }
  return n;
}

// Valid grammar can still fail to parse, as 1e999 does by not fitting a double. The caller then
// gets a discarded value instead of an exception.
nlohmann::json to_json(Span v) {
  try {
    return nlohmann::json::parse(v.text);
  } catch (const nlohmann::json::exception&) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
}

// Containers are named from their kind alone, so a large array isn't parsed just to word an error.
std::string describe(Span v) {
  switch (v.kind()) {
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
    default: return json::describe(to_json(v));
  }
}

// Reads plain digits directly, without a json value for each element; anything else takes the
// slower path through `json::read`, which decides whether it is a byte and words the error.
std::expected<std::vector<std::uint8_t>, std::string> decode_bytes(Span v) {
  if (v.kind() != Kind::Array) return std::unexpected(json::invalid_type(to_json(v), "a sequence"));
  std::vector<std::uint8_t> out;
  // In an array of numbers every comma separates two elements: the count is exact for the common case.
  out.reserve(static_cast<std::size_t>(std::count(v.text.begin(), v.text.end(), ',')) + 1);
  const char* p = v.text.data() + 1;
  const char* end = v.text.data() + v.text.size() - 1;  // the closing bracket
  while (true) {
    while (p < end && is_ws(*p)) ++p;
    if (p >= end) break;
    const char* start = p;
    unsigned value = 0;
    int n = 0;
    // Four digits are enough to see that a number is over 255, and stopping there keeps `value`
    // from overflowing on long ones.
    while (p < end && is_digit(*p) && n < 4) {
      value = value * 10 + static_cast<unsigned>(*p - '0');
      ++p;
      ++n;
    }
    // The number must also end here: "12.0" stops at the point and "-0" has no leading digit, so
    // both take the slower path, as 256 does.
    const bool plain = n > 0 && value <= 255 && (p >= end || *p == ',' || is_ws(*p));
    if (!plain) {
      // Starts again from the element's first character, since `p` may stand in the middle of it.
      const char* stop = skip(start, end);
      std::uint8_t unused = 0;
      auto st = json::read(to_json(Span{std::string_view(start, static_cast<std::size_t>(stop - start))}), unused);
      if (!st) return std::unexpected(std::move(st.error()));
      // A value that reads as a byte all the same, such as -0.
      p = stop;
      value = unused;
    }
    out.push_back(static_cast<std::uint8_t>(value));
    while (p < end && is_ws(*p)) ++p;
    if (p < end && *p == ',') ++p;
  }
  return out;
}

}  // namespace quorvan::host::jv
