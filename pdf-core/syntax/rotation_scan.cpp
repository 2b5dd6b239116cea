#include "pdf-core/syntax/rotation_scan.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>

#include "base/text/hex_digit.h"

namespace quorvan::core {
namespace {

bool is_ws(unsigned char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool is_delim(unsigned char c) {
  return c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']';
}
bool is_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A name written with #-escapes ("/Rot#61te") hides from the plain byte search: such a name that
// decodes to one of the keys the scan relies on makes the proof fail.
bool has_escaped_key(std::string_view d) {
  static constexpr std::array<std::string_view, 6> keys = {"Rotate", "ObjStm",      "Encrypt",
                                                           "Filter", "DecodeParms", "DP"};
  std::size_t pos = 0;
  while ((pos = d.find('#', pos)) != std::string_view::npos) {
    std::size_t start = pos;
    while (start > 0 && !is_ws(d[start - 1]) && !is_delim(d[start - 1])) --start;
    std::size_t end = pos;
    while (end < d.size() && !is_ws(d[end]) && !is_delim(d[end])) ++end;
    if (start > 0 && d[start - 1] == '/') {
      std::string name;
      for (std::size_t i = start; i < end; ++i) {
        if (d[i] == '#' && i + 2 < end && base::hex_digit_value(d[i + 1]) >= 0 &&
            base::hex_digit_value(d[i + 2]) >= 0) {
          name += static_cast<char>(base::hex_digit_value(d[i + 1]) * 16 + base::hex_digit_value(d[i + 2]));
          i += 2;
        } else {
          name += d[i];
        }
      }
      for (auto k : keys) {
        if (name.starts_with(k)) return true;
      }
    }
    pos = end > pos ? end : pos + 1;
  }
  return false;
}

std::size_t skip_ws(std::string_view d, std::size_t i) {
  while (i < d.size() && is_ws(d[i])) ++i;
  return i;
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

}  // namespace

bool scan_rotate_keys(std::string_view d) {
  if (has_escaped_key(d)) return false;
  constexpr std::string_view key = "/Rotate";
  std::size_t pos = 0;
  while ((pos = d.find(key, pos)) != std::string_view::npos) {
    std::size_t i = pos + key.size();
    pos = i;
    if (i < d.size() && is_alnum(d[i])) continue;  // another name, such as /RotateX
    i = skip_ws(d, i);
    if (i >= d.size()) return false;
    unsigned char c = d[i];
    if (c != '+' && c != '-' && c <= '-') return false;
    bool neg = false;
    if (c == '+' || c == '-') {
      neg = c == '-';
      ++i;
    }
    if (i >= d.size() || d[i] < '0' || d[i] > '9') return false;
    // Accumulate negatively so INT64_MIN fits; overflow refuses.
    std::int64_t value = 0;
    while (i < d.size() && d[i] >= '0' && d[i] <= '9') {
      if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, d[i] - '0', &value)) return false;
      ++i;
    }
    if (!neg && value == INT64_MIN) return false;
    if (!neg) value = -value;
    i = skip_ws(d, i);
    if (i < d.size() && d[i] >= '0' && d[i] <= '9') return false;  // an indirect reference
    if (value % 360 != 0) return false;
  }
  return true;
}

InflatedInto inflate_zlib_into(std::string_view data, char* out, std::size_t room) {
  // One decompressor per thread: the open's reads may run beside another document's.
  thread_local const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!inflater) return {};
  std::size_t used_in = 0, produced = 0;
  // Bytes after the stream's end are left alone, as zlib leaves them.
  const libdeflate_result r =
      libdeflate_zlib_decompress_ex(inflater.get(), data.data(), data.size(), out, room, &used_in, &produced);
  if (r == LIBDEFLATE_SUCCESS) return {true, false, produced};
  return {false, r == LIBDEFLATE_INSUFFICIENT_SPACE, 0};
}

// Object streams inflate some five times over, so eight times the input mostly fits; a larger stream is
// inflated again into four times the room.
std::size_t first_inflate_room(std::size_t input, std::size_t cap) {
  return std::min(cap, std::max<std::size_t>(input > SIZE_MAX / 8 ? SIZE_MAX : input * 8, 4096));
}

std::size_t next_inflate_room(std::size_t room, std::size_t cap) { return room > cap / 4 ? cap : room * 4; }

std::optional<std::string> inflate_zlib_capped(std::string_view data, std::size_t cap) {
  // The whole output in one call, into room never cleared first.
  std::string out;
  std::size_t room = first_inflate_room(data.size(), cap);
  for (;;) {
    out.resize_and_overwrite(room, [](char*, std::size_t n) { return n; });
    const InflatedInto r = inflate_zlib_into(data, out.data(), out.size());
    if (r.ok) {
      out.resize(r.produced);
      return out;
    }
    if (!r.short_of_room || room >= cap) return std::nullopt;
    room = next_inflate_room(room, cap);
  }
}

bool scan_for_rotation(std::string_view d, ScanWork* work) {
  ScanWork local;
  ScanWork& w = work ? *work : local;
  if (contains(d, "/Encrypt")) return false;
  if (!scan_rotate_keys(d)) return false;
  constexpr std::string_view objstm = "/ObjStm";
  // Names before one stream all lead to it: its data is proven once, not again for every name.
  std::size_t proven_stream = std::string_view::npos;
  bool proven_inflated = false;
  const std::size_t inflatable = inflate_budget(d.size());
  const std::size_t examinable = examine_budget(d.size());
  std::size_t f = 0;
  while ((f = d.find(objstm, f)) != std::string_view::npos) {
    if (++w.names > kMaxObjectStreamNames) return false;
    std::size_t next = f + objstm.size();
    // Dictionary start: the last "obj" within the 4096 bytes before.
    std::size_t lo = f >= 4096 ? f - 4096 : 0;
    std::size_t start = f >= 512 ? f - 512 : 0;
    if (f >= 3) {
      std::string_view window = d.substr(lo, f - lo);
      std::size_t at = window.rfind("obj");
      if (at != std::string_view::npos && lo + at + 3 <= f) start = lo + at;
    }
    // The first "stream" after an earlier name is the first after this one too while it lies ahead.
    std::size_t s = proven_stream != std::string_view::npos && f < proven_stream ? proven_stream : d.find("stream", f);
    if (s == std::string_view::npos) return false;
    std::string_view dict = d.substr(start, s - start);
    w.bytes_examined += dict.size();
    if (w.bytes_examined > examinable) return false;
    if (contains(dict, "/DecodeParms") || contains(dict, "/DP")) return false;
    std::size_t fpos = dict.find("/Filter");
    const bool flate = fpos != std::string_view::npos;
    if (flate) {
      std::size_t i = skip_ws(dict, fpos + 7);
      if (i >= dict.size()) return false;
      std::size_t names = 0;
      std::string first;
      bool array = dict[i] == '[';
      std::size_t stop = dict.size();
      if (array) {
        std::size_t close = dict.find(']', i);
        if (close != std::string_view::npos) stop = close;
        ++i;
      }
      while (true) {
        i = skip_ws(dict, i);
        if (i >= stop || dict[i] != '/') break;
        std::size_t b = ++i;
        while (i < stop && !is_ws(dict[i]) && !is_delim(dict[i])) ++i;
        if (names == 0) first = std::string(dict.substr(b, i - b));
        ++names;
        if (!array) break;
      }
      if (names != 1 || first != "FlateDecode") return false;
    }
    if (s != proven_stream || flate != proven_inflated) {
      std::size_t data_begin = s + 6;
      if (data_begin < d.size() && d[data_begin] == '\r') ++data_begin;
      if (data_begin < d.size() && d[data_begin] == '\n') ++data_begin;
      std::size_t data_end = d.find("endstream", data_begin);
      if (data_end == std::string_view::npos) data_end = d.size();
      std::string_view data = d.substr(std::min(data_begin, d.size()), data_end - std::min(data_begin, data_end));
      if (!flate) {
        if (!scan_rotate_keys(data)) return false;
      } else {
        const std::size_t budget = inflatable - w.bytes_inflated;
        auto inflated = inflate_zlib_capped(data, std::min(kMaxInflatedObjectStream, budget));
        ++w.streams_inflated;
        if (!inflated) return false;
        w.bytes_inflated += inflated->size();
        if (!scan_rotate_keys(*inflated)) return false;
      }
      proven_stream = s;
      proven_inflated = flate;
    }
    f = next;
  }
  return true;
}

}  // namespace quorvan::core
