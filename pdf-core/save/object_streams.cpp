/*
 * Rewrites a saved file so that its plain objects lie in compressed object streams and its table
 * becomes a cross-reference stream. pack_object_streams finds the last table, reads its rows and
 * trailer, then has read_object measure the objects in file order, each bounded by the start of
 * the next. Streams are copied first, the packed objects follow in chunks, and the rows gathered
 * on the way are written last, since they hold the new offsets. A refusal at any step returns
 * none, so no partial output reaches the caller.
 */
#include "pdf-core/save/object_streams.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/syntax/raw_xref.h"
#include "pdf-core/save/written_streams.h"

namespace quorvan::core {
namespace {

using std::size_t;
using std::string_view;

// Objects per object stream: enough to compress well, few enough that a reader inflating one stays cheap.
constexpr size_t kPerStream = 200;
using raw::number_at;
using raw::skip_space;
using raw::skip_value;
using raw::token_end;

using Entry = raw::TableEntry;

struct Trailer {
  std::vector<std::pair<string_view, string_view>> kept;  // key with its slash, value text
  // Stays 0 when the trailer has no /Size; the numbering then rests on the highest object number
  // alone.
  std::uint64_t size = 0;
};

// Walks the dictionary at p key by key. The views kept point into s, so the file's bytes must
// outlive the Trailer.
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
    // With /Prev or /XRefStm further rows lie outside this one table, and encrypted strings cannot
    // move into object streams unchanged, so the file is refused.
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
  if (!root) return std::nullopt;
  return t;
}

// One object of the file: where it lies and whether it goes into an object stream.
struct Object {
  std::uint32_t number = 0;
  size_t start = 0;  // "n g obj"
  size_t end = 0;    // just past "endobj"
  string_view body;  // the object's value, for a packed one
  bool packed = false;
};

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
  // The last endobj before the next object is taken as the end: stream data may hold the same word
  // by chance, and a search from the front would cut the object there.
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
    // A type 2 row has no field for a generation and implies 0, so object 7 of generation 1 is
    // copied whole instead.
    o.packed = e.gen == 0;
    return o;
  }
  if (body.substr(rest).starts_with("stream")) return o;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> pack_object_streams(string_view pdf) {
  if (!raw::version_has_object_streams(pdf)) return std::nullopt;
  const auto last = raw::last_startxref(pdf);
  if (!last) return std::nullopt;
  const size_t sx = last->keyword;
  const std::uint64_t xref_at = last->offset;
  if (xref_at >= sx || !pdf.substr(xref_at).starts_with("xref")) return std::nullopt;
  size_t p = xref_at + 4;
  auto entries = raw::read_classic_table(pdf.substr(0, sx), p);
  if (!entries) return std::nullopt;
  auto trailer = read_trailer(pdf.substr(0, sx), p);
  if (!trailer) return std::nullopt;

  // The table's rows by number, the last listing of a number winning.
  std::vector<Entry> listed = std::move(*entries);
  std::stable_sort(listed.begin(), listed.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
  std::vector<Entry> in_use;
  for (size_t i = 0; i < listed.size(); ++i) {
    // The stable sort keeps listing order among equal numbers, so the last one stands. If object 5
    // is listed in use and later as free, it is dropped.
    if (i + 1 < listed.size() && listed[i + 1].number == listed[i].number) continue;
    if (listed[i].used && listed[i].number > 0) in_use.push_back(listed[i]);
  }
  if (in_use.empty()) return std::nullopt;
  std::sort(in_use.begin(), in_use.end(), [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
  std::vector<Object> objects;
  objects.reserve(in_use.size());
  std::uint64_t highest = 0;
  for (size_t i = 0; i < in_use.size(); ++i) {
    const std::uint64_t at = in_use[i].offset;
    const std::uint64_t limit = i + 1 < in_use.size() ? in_use[i + 1].offset : xref_at;
    // Offsets must rise strictly: two numbers at one offset, or an object at or behind the table,
    // leave no range to read and refuse the file.
    if (at == 0 || at >= limit) return std::nullopt;
    auto o = read_object(pdf, in_use[i].number, in_use[i], static_cast<size_t>(limit));
    if (!o) return std::nullopt;
    objects.push_back(*o);
    highest = std::max<std::uint64_t>(highest, in_use[i].number);
  }

  raw::NumberedRows rows;
  rows.reserve(objects.size() + objects.size() / kPerStream + 1);
  std::string out(pdf.substr(0, objects.front().start));
  for (size_t i = 0; i < objects.size(); ++i) {
    const Object& o = objects[i];
    if (o.packed) continue;
    // objects and in_use run in step, so index i gives the generation here. The offset is taken
    // before the append.
    rows.emplace_back(o.number, raw::XrefRow{1, out.size(), in_use[i].gen});
    out.append(pdf.substr(o.start, o.end - o.start)).append("\r\n");
  }
  // The new streams take the numbers after every number the table or the trailer names.
  std::uint64_t stream_number = std::max<std::uint64_t>(trailer->size, highest + 1);
  std::vector<std::pair<std::uint32_t, string_view>> chunk;
  auto write_chunk = [&]() -> bool {
    if (stream_number >= raw::kMaxObjects) return false;
    for (size_t k = 0; k < chunk.size(); ++k) {
      // The row names the holding stream and the object's index in it, so chunk must reach
      // append_object_stream in this same order.
      rows.emplace_back(chunk[k].first, raw::XrefRow{2, stream_number, static_cast<std::uint32_t>(k)});
    }
    rows.emplace_back(static_cast<std::uint32_t>(stream_number), raw::XrefRow{1, out.size(), 0});
    if (!raw::append_object_stream(out, stream_number, chunk)) return false;
    chunk.clear();
    ++stream_number;
    return true;
  };
  for (const Object& o : objects) {
    if (!o.packed) continue;
    chunk.emplace_back(o.number, o.body);
    // 450 packed objects give streams of 200, 200 and 50, the last one from the call after the
    // loop.
    if (chunk.size() == kPerStream && !write_chunk()) return std::nullopt;
  }
  if (!chunk.empty() && !write_chunk()) return std::nullopt;
  std::string trailer_entries;
  for (const auto& [key, value] : trailer->kept) trailer_entries.append(key).append(" ").append(value);
  if (!raw::append_xref_stream(out, std::move(rows), trailer_entries)) return std::nullopt;
  return out;
}

}  // namespace quorvan::core
