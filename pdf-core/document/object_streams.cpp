/*
 * Rewrites a finished PDF so that its plain objects sit compressed in object streams and its table
 * becomes a cross-reference stream. It reads the classic table and trailer, orders the used
 * objects by offset to find where each ends, copies stream objects as they are and packs the
 * others in groups. Rows are filled in while the output grows, so each offset is noted just before
 * its object is appended. A file with an older version, several revisions, encryption or syntax it
 * cannot follow gives none. The parsed pieces are views into the input, which must outlive them.
 */
#include "pdf-core/document/object_streams.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

#include "pdf-core/document/flate.h"
#include "pdf-core/pdf/syntax_chars.h"

namespace quorvan::core {
namespace {

using std::size_t;
using std::string_view;

// Objects per object stream: enough to compress well, few enough that a reader inflating one stays cheap.
constexpr size_t kPerStream = 200;
// PDFium nests far less deeply; a deeper value is not ours to judge.
constexpr int kMaxDepth = 256;
// The largest object number a PDF may carry.
constexpr std::uint64_t kMaxObjects = 8388607;

using pdf::is_pdf_delimiter;
using pdf::is_pdf_regular;
using pdf::is_pdf_space;

// A comment counts as space up to its line end. The result may be s.size(), so callers check
// before they index.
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

size_t token_end(string_view s, size_t p) {
  while (p < s.size() && is_pdf_regular(s[p])) ++p;
  return p;
}

bool is_integer(string_view t) {
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The end of the one object that starts at or after `p` (a reference "n g R" counts as one); none when the
// text is not a whole object.
std::optional<size_t> skip_value(string_view s, size_t p, int depth = 0) {
  if (depth > kMaxDepth) return std::nullopt;
  p = skip_space(s, p);
  if (p >= s.size()) return std::nullopt;
  const char c = s[p];
  if (c == '(') {
    // Parentheses nest and a backslash hides the next character. In "(a\)b(c))" the count goes 1,
    // 2, 1, 0, and the string ends at the last one.
    int open = 0;
    for (; p < s.size(); ++p) {
      if (s[p] == '\\') {
        ++p;
      } else if (s[p] == '(') {
        ++open;
      } else if (s[p] == ')' && --open == 0) {
        return p + 1;
      }
    }
    return std::nullopt;
  }
  if (c == '<' && p + 1 < s.size() && s[p + 1] == '<') {
    p += 2;
    for (;;) {
      p = skip_space(s, p);
      if (s.substr(p).starts_with(">>")) return p + 2;
      // Keys and values are both skipped as plain values; pairing is not checked here.
      auto next = skip_value(s, p, depth + 1);
      if (!next) return std::nullopt;
      p = *next;
    }
  }
  if (c == '<') {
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
  // The slash is itself a delimiter, so the search for the token's end starts one past it.
  if (c == '/') return token_end(s, p + 1);
  // A stray closing bracket or parenthesis is no value; refusing it also keeps the container loops
  // from standing still.
  if (is_pdf_delimiter(c)) return std::nullopt;
  const size_t end = token_end(s, p);
  // An integer may open a reference, so two more tokens are looked at. In "[12 0 13 0 R]" the
  // first 12 and 0 end as plain numbers, since no R follows in third place, and "13 0 R" is taken
  // whole.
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

// Moves p past the number on success. For the unsigned types used here a sign or an overflow gives
// none.
template <class T>
std::optional<T> number_at(string_view s, size_t& p) {
  p = skip_space(s, p);
  T v{};
  const auto [end, ec] = std::from_chars(s.data() + p, s.data() + s.size(), v);
  if (ec != std::errc()) return std::nullopt;
  p = static_cast<size_t>(end - s.data());
  return v;
}

struct Entry {
  std::uint64_t offset = 0;
  std::uint32_t gen = 0;
  bool used = false;
};

struct Trailer {
  std::vector<std::pair<string_view, string_view>> kept;  // key with its slash, value text
  std::uint64_t size = 0;
};

std::optional<Trailer> read_trailer(string_view s, size_t p) {
  p = skip_space(s, p);
  if (!s.substr(p).starts_with("<<")) return std::nullopt;
  p += 2;
  Trailer t;
  bool root = false;
  for (;;) {
    p = skip_space(s, p);
    if (s.substr(p).starts_with(">>")) break;
    if (p >= s.size() || s[p] != '/') return std::nullopt;
    const size_t key_end = token_end(s, p + 1);
    const string_view key = s.substr(p, key_end - p);
    const size_t value_at = skip_space(s, key_end);
    auto value_end = skip_value(s, value_at);
    if (!value_end) return std::nullopt;
    const string_view value = s.substr(value_at, *value_end - value_at);
    p = *value_end;
    // Each of these means the table just read is not the whole story: an older revision, a second
    // table or encrypted contents.
    if (key == "/Prev" || key == "/XRefStm" || key == "/Encrypt") return std::nullopt;
    if (key == "/Size") {
      if (std::from_chars(value.data(), value.data() + value.size(), t.size).ec != std::errc()) return std::nullopt;
      continue;
    }
    // The stream's own entries are written afresh.
    if (key == "/Type" || key == "/W" || key == "/Index" || key == "/Filter" || key == "/DecodeParms" ||
        key == "/Length") {
      continue;
    }
    root = root || key == "/Root";
    t.kept.emplace_back(key, value);
  }
  // Without /Root no reader could find the catalog.
  if (!root) return std::nullopt;
  return t;
}

// Reads the table's sections until the trailer keyword and leaves p just past it, where
// read_trailer starts.
std::optional<std::vector<Entry>> read_table(string_view s, size_t& p) {
  std::vector<Entry> entries;
  for (;;) {
    p = skip_space(s, p);
    if (s.substr(p).starts_with("trailer")) {
      p += 7;
      return entries;
    }
    auto start = number_at<std::uint64_t>(s, p);
    auto count = number_at<std::uint64_t>(s, p);
    // start is tested first, so the subtraction cannot wrap. A start of 8388600 leaves room for 7
    // entries, and 8 are refused.
    if (!start || !count || *start > kMaxObjects || *count > kMaxObjects - *start) return std::nullopt;
    // Numbers that no section covers stay as unused entries.
    if (entries.size() < *start + *count) entries.resize(*start + *count);
    for (std::uint64_t i = 0; i < *count; ++i) {
      auto offset = number_at<std::uint64_t>(s, p);
      auto gen = number_at<std::uint32_t>(s, p);
      p = skip_space(s, p);
      if (!offset || !gen || *gen > 65535 || p >= s.size() || (s[p] != 'n' && s[p] != 'f')) return std::nullopt;
      entries[*start + i] = Entry{*offset, *gen, s[p] == 'n'};
      ++p;
    }
  }
}

// One object of the file: where it lies and whether it goes into an object stream.
struct Object {
  std::uint32_t number = 0;
  size_t start = 0;          // "n g obj"
  size_t end = 0;            // just past "endobj"
  string_view body;          // the object's value, for a packed one
  bool packed = false;
};

// `limit` is where the next object or the table starts. The object's own header must repeat the
// number and generation of its table entry, or the offset is not believed.
std::optional<Object> read_object(string_view s, std::uint32_t number, const Entry& e, size_t limit) {
  Object o{number, static_cast<size_t>(e.offset), 0, {}, false};
  size_t p = o.start;
  auto n = number_at<std::uint64_t>(s, p);
  auto g = number_at<std::uint64_t>(s, p);
  if (!n || !g || *n != number || *g != e.gen) return std::nullopt;
  p = skip_space(s, p);
  if (!s.substr(p).starts_with("obj")) return std::nullopt;
  p += 3;
  const string_view range = s.substr(0, limit);
  // Searched from the back, because stream data may hold the word "endobj" itself. The range
  // starts at the top of the file, so a hit before p belongs to an earlier object.
  const size_t endobj = range.rfind("endobj");
  if (endobj == string_view::npos || endobj < p) return std::nullopt;
  o.end = endobj + 6;
  const string_view body = range.substr(p, endobj - p);
  auto value_end = skip_value(body, 0);
  if (!value_end) return std::nullopt;
  const size_t rest = skip_space(body, *value_end);
  if (rest == body.size()) {
    const size_t value_start = skip_space(body, 0);
    o.body = body.substr(value_start, *value_end - value_start);
    // Objects in an object stream have generation 0 by definition, so one with another generation
    // stays loose.
    o.packed = e.gen == 0;
    return o;
  }
  // A stream cannot lie inside an object stream; it is returned with packed unset and copied
  // whole.
  if (body.substr(rest).starts_with("stream")) return o;
  return std::nullopt;
}

void append_number(std::string& out, std::uint64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_field(std::string& out, std::uint64_t v, int width) {
  // Highest byte first, as cross-reference fields are stored: 1000 in two bytes is 3 then 232.
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// 255 needs one byte and 256 needs two. The test for 8 comes first, as a shift by 64 bits is
// undefined.
int bytes_for(std::uint64_t v) {
  int n = 1;
  while (n < 8 && (v >> (8 * n)) != 0) ++n;
  return n;
}

bool version_has_object_streams(string_view s) {
  if (!s.starts_with("%PDF-") || s.size() < 8 || s[6] != '.') return false;
  const char major = s[5], minor = s[7];
  if (major < '1' || major > '9' || minor < '0' || minor > '9') return false;
  // Object streams came with PDF 1.5, so "1.4" is refused while "1.5" and "2.0" pass.
  return major > '1' || minor >= '5';
}

}  // namespace

std::optional<std::string> pack_object_streams(string_view pdf) {
  if (!version_has_object_streams(pdf)) return std::nullopt;
  const size_t sx = pdf.rfind("startxref");
  if (sx == string_view::npos) return std::nullopt;
  size_t p = sx + 9;
  auto xref_at = number_at<std::uint64_t>(pdf, p);
  // The offset must lead to the xref keyword; a file that already has a cross-reference stream
  // begins with an object header there and is refused.
  if (!xref_at || *xref_at >= sx || !pdf.substr(*xref_at).starts_with("xref")) return std::nullopt;
  p = *xref_at + 4;
  // Cutting the view at startxref keeps offsets the same and stops the parsers from running past
  // it.
  auto entries = read_table(pdf.substr(0, sx), p);
  if (!entries) return std::nullopt;
  auto trailer = read_trailer(pdf.substr(0, sx), p);
  if (!trailer) return std::nullopt;

  std::vector<std::uint32_t> in_use;
  for (size_t i = 1; i < entries->size(); ++i) {
    if ((*entries)[i].used) in_use.push_back(static_cast<std::uint32_t>(i));
  }
  if (in_use.empty()) return std::nullopt;
  std::sort(in_use.begin(), in_use.end(),
            [&](std::uint32_t a, std::uint32_t b) { return (*entries)[a].offset < (*entries)[b].offset; });
  std::vector<Object> objects;
  objects.reserve(in_use.size());
  for (size_t i = 0; i < in_use.size(); ++i) {
    const std::uint64_t at = (*entries)[in_use[i]].offset;
    const std::uint64_t limit = i + 1 < in_use.size() ? (*entries)[in_use[i + 1]].offset : *xref_at;
    // Two entries with the same offset give at == limit, so they are refused here, as is an object
    // placed at or after the table.
    if (at == 0 || at >= limit) return std::nullopt;
    auto o = read_object(pdf, in_use[i], (*entries)[in_use[i]], static_cast<size_t>(limit));
    if (!o) return std::nullopt;
    objects.push_back(*o);
  }

  // New numbers start at this size, above both the table and the declared /Size, so they cannot
  // meet an existing object.
  const std::uint64_t size = std::max<std::uint64_t>(trailer->size, entries->size());
  // Row of each object: type, then offset or object stream, then generation or index.
  struct Row {
    std::uint8_t type = 0;
    std::uint64_t field2 = 0;
    std::uint32_t field3 = 0;
  };
  std::vector<Row> rows(size);
  for (size_t i = 0; i < entries->size(); ++i) {
    if (!(*entries)[i].used) rows[i] = {0, 0, i == 0 ? 65535u : (*entries)[i].gen};
  }
  // The header and whatever else comes before the first object go over unchanged.
  std::string out(pdf.substr(0, objects.front().start));
  for (const Object& o : objects) {
    if (o.packed) continue;
    rows[o.number] = {1, out.size(), (*entries)[o.number].gen};
    out.append(pdf.substr(o.start, o.end - o.start)).append("\r\n");
  }
  // Stays equal to rows.size() between chunks, which is why a plain push_back puts a new stream's
  // row at its own number.
  std::uint64_t stream_number = size;
  std::vector<const Object*> chunk;
  auto write_chunk = [&]() -> bool {
    std::string head, data;
    for (size_t k = 0; k < chunk.size(); ++k) {
      append_number(head, chunk[k]->number);
      head.push_back(' ');
      // Offsets count from /First, the end of the head. If object 7 is "<</A 1>>" and object 9 is
      // "42", the head reads "7 0 9 9": eight characters and a line break come before the second.
      append_number(head, data.size());
      head.push_back(' ');
      data.append(chunk[k]->body).push_back('\n');
      rows[chunk[k]->number] = {2, stream_number, static_cast<std::uint32_t>(k)};
    }
    // The last space becomes the line break that ends the head. Both callers pass a chunk that is
    // not empty, so there is a last character.
    head.back() = '\n';
    auto packed = deflated(head + data);
    if (!packed) return false;
    rows.push_back({1, out.size(), 0});
    append_number(out, stream_number);
    out.append(" 0 obj\r\n<</Type/ObjStm/N ");
    append_number(out, chunk.size());
    out.append("/First ");
    append_number(out, head.size());
    out.append("/Filter/FlateDecode/Length ");
    append_number(out, packed->size());
    out.append(">>stream\r\n").append(*packed).append("\r\nendstream\r\nendobj\r\n");
    chunk.clear();
    ++stream_number;
    return true;
  };
  for (const Object& o : objects) {
    if (!o.packed) continue;
    chunk.push_back(&o);
    if (chunk.size() == kPerStream && !write_chunk()) return std::nullopt;
  }
  if (!chunk.empty() && !write_chunk()) return std::nullopt;
  const std::uint64_t xref_number = stream_number;
  const std::uint64_t xref_offset = out.size();
  // The cross-reference stream lists itself, so /Size comes out as its number plus one.
  rows.push_back({1, xref_offset, 0});
  // Offsets written so far are below xref_offset and stream numbers are below xref_number, so the
  // larger of the two sets the width. At 70000 that is 3 bytes, and a row takes 1 + 3 + 2 = 6.
  const int width = bytes_for(std::max(xref_offset, xref_number));
  std::string table;
  table.reserve(rows.size() * static_cast<size_t>(width + 3));
  for (const Row& r : rows) {
    table.push_back(static_cast<char>(r.type));
    append_field(table, r.field2, width);
    // Two bytes are enough: generations were held to 65535 when read, and indexes stay below
    // kPerStream.
    append_field(table, r.field3, 2);
  }
  auto packed = deflated(table);
  if (!packed) return std::nullopt;
  append_number(out, xref_number);
  out.append(" 0 obj\r\n<</Type/XRef/Size ");
  append_number(out, rows.size());
  out.append("/W[1 ");
  append_number(out, static_cast<std::uint64_t>(width));
  out.append(" 2]");
  for (const auto& [key, value] : trailer->kept) out.append(key).append(" ").append(value);
  out.append("/Filter/FlateDecode/Length ");
  append_number(out, packed->size());
  out.append(">>stream\r\n").append(*packed).append("\r\nendstream\r\nendobj\r\nstartxref\r\n");
  append_number(out, xref_offset);
  out.append("\r\n%%EOF\r\n");
  return out;
}

}  // namespace quorvan::core
