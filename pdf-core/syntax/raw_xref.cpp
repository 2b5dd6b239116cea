#include "pdf-core/syntax/raw_xref.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/syntax/rotation_scan.h"

namespace quorvan::core::raw {
namespace {

using std::size_t;
using std::string_view;

// More sections than any editor appends; past it the chain is taken as a loop.
constexpr int kMaxSections = 512;

// The integers of a direct array value; none for anything else.
std::optional<std::vector<std::uint64_t>> integers(string_view v) {
  if (!v.starts_with("[") || !v.ends_with("]")) return std::nullopt;
  std::vector<std::uint64_t> out;
  size_t p = 1;
  const string_view inner = v.substr(0, v.size() - 1);
  for (;;) {
    p = skip_space(inner, p);
    if (p >= inner.size()) return out;
    auto n = number_at<std::uint64_t>(inner, p);
    if (!n || out.size() > 2 * kMaxObjects) return std::nullopt;
    out.push_back(*n);
  }
}

std::uint64_t field(const unsigned char* at, std::uint64_t width) {
  std::uint64_t v = 0;
  for (std::uint64_t i = 0; i < width; ++i) v = (v << 8) | at[i];
  return v;
}

// The stream data of the object whose dictionary ends at `dict_end`, with a direct /Length.
std::optional<string_view> stream_data(string_view s, string_view dict, size_t dict_end) {
  auto length = integer_value(dict, "/Length");
  size_t p = skip_space(s, dict_end);
  if (!length || !s.substr(p).starts_with("stream")) return std::nullopt;
  p += 6;
  if (p < s.size() && s[p] == '\r') ++p;
  if (p < s.size() && s[p] == '\n') ++p;
  if (*length > s.size() - p) return std::nullopt;
  return s.substr(p, *length);
}

// The cross-reference stream object at `at`, its inflated rows taken from `budget`.
std::optional<XrefSection> read_stream_section(string_view s, size_t at, size_t& budget) {
  size_t p = at;
  auto n = number_at<std::uint64_t>(s, p);
  auto g = number_at<std::uint64_t>(s, p);
  p = skip_space(s, p);
  if (!n || !g || !s.substr(p).starts_with("obj")) return std::nullopt;
  const size_t dict_at = skip_space(s, p + 3);
  auto dict_end = skip_value(s, dict_at);
  if (!dict_end) return std::nullopt;
  const string_view dict = s.substr(dict_at, *dict_end - dict_at);
  if (dict_value(dict, "/Type") != "/XRef") return std::nullopt;
  auto size = integer_value(dict, "/Size");
  auto w_text = dict_value(dict, "/W");
  if (!size || *size > kMaxObjects + 1 || !w_text) return std::nullopt;
  auto w = integers(*w_text);
  if (!w || w->size() != 3 || (*w)[0] > 1 || (*w)[1] > 8 || (*w)[2] > 4 || (*w)[1] == 0) return std::nullopt;
  auto data = stream_data(s, dict, *dict_end);
  if (!data) return std::nullopt;
  const std::uint64_t row = (*w)[0] + (*w)[1] + (*w)[2];
  std::string rows;
  if (auto filter = dict_value(dict, "/Filter")) {
    if (*filter != "/FlateDecode" && *filter != "[/FlateDecode]") return std::nullopt;
    const size_t cap = std::min<std::uint64_t>((*size + 1) * (row + 1) + 64, budget);
    auto inflated = inflate_zlib_capped(*data, cap);
    if (!inflated) return std::nullopt;
    rows = std::move(*inflated);
  } else {
    rows.assign(*data);
  }
  if (rows.size() > budget) return std::nullopt;
  budget -= rows.size();
  if (auto parms = dict_value(dict, "/DecodeParms")) {
    auto predictor = integer_value(*parms, "/Predictor");
    auto columns = integer_value(*parms, "/Columns");
    if (dict_value(*parms, "/Colors") || dict_value(*parms, "/BitsPerComponent")) return std::nullopt;
    if (predictor && *predictor >= 10) {
      if (!columns || *columns != row || !undo_png_rows(rows, row)) return std::nullopt;
    } else if (predictor && *predictor != 1) {
      return std::nullopt;
    }
  }
  std::vector<std::uint64_t> index{0, *size};
  if (auto index_text = dict_value(dict, "/Index")) {
    auto i = integers(*index_text);
    if (!i || i->size() % 2 != 0) return std::nullopt;
    index = std::move(*i);
  }
  XrefSection out{{}, dict, true};
  out.rows.reserve(rows.size() / row);
  const auto* bytes = reinterpret_cast<const unsigned char*>(rows.data());
  std::uint64_t r = 0;
  for (size_t k = 0; k < index.size(); k += 2) {
    const std::uint64_t first = index[k], count = index[k + 1];
    if (first > kMaxObjects || count > kMaxObjects) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i, ++r) {
      if ((r + 1) * row > rows.size()) return std::nullopt;
      const unsigned char* at_row = bytes + r * row;
      const std::uint64_t type = (*w)[0] == 0 ? 1 : field(at_row, (*w)[0]);
      const std::uint64_t f2 = field(at_row + (*w)[0], (*w)[1]);
      const std::uint64_t f3 = field(at_row + (*w)[0] + (*w)[1], (*w)[2]);
      if (type > 2) continue;  // other types are read as null
      out.rows.emplace_back(static_cast<std::uint32_t>(first + i),
                            XrefRow{static_cast<std::uint8_t>(type), f2, static_cast<std::uint32_t>(f3)});
    }
  }
  if (dict_value(dict, "/Prev") && !integer_value(dict, "/Prev")) return std::nullopt;
  return out;
}

// The classic table at `at` ("xref") and its trailer.
std::optional<XrefSection> read_table_section(string_view s, size_t at) {
  size_t p = at + 4;
  auto entries = read_classic_table(s, p);
  if (!entries) return std::nullopt;
  const size_t dict_at = skip_space(s, p);
  auto dict_end = skip_value(s, dict_at);
  if (!dict_end) return std::nullopt;
  const string_view dict = s.substr(dict_at, *dict_end - dict_at);
  if (!dict.starts_with("<<")) return std::nullopt;
  XrefSection out{{}, dict, false};
  out.rows.reserve(entries->size());
  for (const TableEntry& e : *entries) {
    out.rows.emplace_back(e.number, e.used ? XrefRow{1, e.offset, e.gen} : XrefRow{0, 0, e.gen});
  }
  if (dict_value(dict, "/Prev") && !integer_value(dict, "/Prev")) return std::nullopt;
  return out;
}

// The section at `at`, a stream's inflated rows taken from `budget`.
std::optional<XrefSection> section_at(string_view pdf, size_t at, size_t& budget) {
  if (at >= pdf.size()) return std::nullopt;
  return pdf.substr(at).starts_with("xref") ? read_table_section(pdf, at) : read_stream_section(pdf, at, budget);
}

}  // namespace

std::optional<std::vector<TableEntry>> read_classic_table(string_view s, size_t& p) {
  std::vector<TableEntry> entries;
  for (;;) {
    p = skip_space(s, p);
    if (s.substr(p).starts_with("trailer")) {
      p += 7;
      return entries;
    }
    auto start = number_at<std::uint64_t>(s, p);
    auto count = number_at<std::uint64_t>(s, p);
    if (!start || !count || *start > kMaxObjects || *count > kMaxObjects - *start) return std::nullopt;
    // Each row takes at least 20 bytes of the file: a count past that is no table.
    if (*count > (s.size() - std::min(p, s.size())) / 18) return std::nullopt;
    for (std::uint64_t i = 0; i < *count; ++i) {
      auto offset = number_at<std::uint64_t>(s, p);
      auto gen = number_at<std::uint32_t>(s, p);
      p = skip_space(s, p);
      if (!offset || !gen || *gen > 65535 || p >= s.size() || (s[p] != 'n' && s[p] != 'f')) return std::nullopt;
      entries.push_back({static_cast<std::uint32_t>(*start + i), *offset, *gen, s[p] == 'n'});
      ++p;
    }
  }
}

bool undo_png_rows(std::string& data, size_t columns) {
  const size_t stride = columns + 1;
  if (columns == 0 || data.size() % stride != 0) return false;
  // Decoded in place, each row over the bytes before it: a row's output starts before its input, and the row
  // above is already decoded. A cross-reference stream's tens of thousands of rows cost more copied a row at
  // a time.
  auto* d = reinterpret_cast<unsigned char*>(data.data());
  const size_t rows = data.size() / stride;
  const std::vector<unsigned char> zeros(columns, 0);
  for (size_t r = 0; r < rows; ++r) {
    const unsigned char kind = d[r * stride];
    const unsigned char* in = d + r * stride + 1;
    unsigned char* out = d + r * columns;
    const unsigned char* up = r > 0 ? out - columns : zeros.data();
    switch (kind) {
      case 0:
        std::memmove(out, in, columns);
        break;
      case 1:
        out[0] = in[0];
        for (size_t i = 1; i < columns; ++i) out[i] = static_cast<unsigned char>(in[i] + out[i - 1]);
        break;
      case 2:
        for (size_t i = 0; i < columns; ++i) out[i] = static_cast<unsigned char>(in[i] + up[i]);
        break;
      case 3:
        out[0] = static_cast<unsigned char>(in[0] + up[0] / 2);
        for (size_t i = 1; i < columns; ++i) out[i] = static_cast<unsigned char>(in[i] + (out[i - 1] + up[i]) / 2);
        break;
      case 4:
        for (size_t i = 0; i < columns; ++i) {
          const int a = i > 0 ? out[i - 1] : 0, b = up[i], c = i > 0 ? up[i - 1] : 0;
          const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
          out[i] = static_cast<unsigned char>(in[i] + ((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c)));
        }
        break;
      default:
        return false;
    }
  }
  data.resize(rows * columns);
  return true;
}

std::optional<XrefSection> read_xref_section(string_view pdf, size_t at) {
  size_t budget = inflate_budget(pdf.size());
  return section_at(pdf, at, budget);
}

NumberedRows rows_in_use(NumberedRows listed) {
  const auto by_number = [](const auto& a, const auto& b) { return a.first < b.first; };
  // One section listing its numbers in order, as a file written whole has it, needs no sort. Otherwise the
  // sort keeps the listed order among rows of one number, so that the newest stays first.
  const bool increasing = std::adjacent_find(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
                            return a.first >= b.first;
                          }) == listed.end();
  if (!increasing) std::stable_sort(listed.begin(), listed.end(), by_number);
  // Kept in place: the rows in use move forward over the free and the hidden ones.
  size_t kept = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (i > 0 && listed[i].first == listed[i - 1].first) continue;
    if (listed[i].second.type != 0) listed[kept++] = listed[i];
  }
  listed.resize(kept);
  return listed;
}

std::optional<RawXref> read_raw_xref(string_view pdf) {
  const auto last = last_startxref(pdf);
  if (!last) return std::nullopt;
  const size_t sx = last->keyword;
  std::optional<std::uint64_t> at = last->offset;
  RawXref x;
  NumberedRows listed;
  // What the sections' streams may inflate to, together: bounded by the file as its object streams are.
  size_t budget = inflate_budget(pdf.size());
  std::set<std::uint64_t> seen;
  for (int section = 0; at; ++section) {
    if (section == kMaxSections || *at >= sx || !seen.insert(*at).second) return std::nullopt;
    auto s = section_at(pdf, static_cast<size_t>(*at), budget);
    if (!s) return std::nullopt;
    if (!s->stream && dict_value(s->dict, "/XRefStm")) {
      x.hybrid_or_encrypted = true;
      return std::nullopt;
    }
    if (section == 0) {
      auto size = integer_value(s->dict, "/Size");
      if (!size || *size > kMaxObjects + 1) return std::nullopt;
      x.trailer = s->dict;
      x.size = *size;
    }
    // An encryption an older section names still holds: PDFium reads the file as encrypted.
    if (dict_value(s->dict, "/Encrypt")) x.hybrid_or_encrypted = true;
    if (listed.empty()) {
      listed = std::move(s->rows);
      std::erase_if(listed, [&](const auto& r) { return r.first >= x.size; });
    } else {
      for (const auto& r : s->rows)
        if (r.first < x.size) listed.push_back(r);
    }
    at = integer_value(s->dict, "/Prev");
  }
  x.rows = rows_in_use(std::move(listed));
  if (x.rows.empty()) return std::nullopt;
  return x;
}

std::optional<string_view> revision_naming_encrypt(string_view pdf) {
  const auto last = last_startxref(pdf);
  if (!last) return std::nullopt;
  std::optional<std::uint64_t> at = last->offset;
  std::set<std::uint64_t> seen;
  for (int section = 0; at; ++section) {
    if (section == kMaxSections || *at >= last->keyword || !seen.insert(*at).second) return std::nullopt;
    const auto s = read_xref_section(pdf, static_cast<size_t>(*at));
    if (!s) return std::nullopt;
    if (dict_value(s->dict, "/Encrypt")) {
      if (section == 0) return std::nullopt;
      // That revision ends at the startxref that names its section.
      for (auto x = last_startxref(pdf, last->keyword - 1); x; x = last_startxref(pdf, x->keyword - 1)) {
        if (x->offset != *at) {
          if (x->keyword == 0) break;
          continue;
        }
        // Through its %%EOF when only line ends stand before it.
        const size_t eof = pdf.find_first_not_of("\r\n ", x->end);
        const bool marked = eof != string_view::npos && pdf.substr(eof).starts_with("%%EOF");
        return pdf.substr(0, marked ? eof + 5 : x->end);
      }
      return std::nullopt;
    }
    at = integer_value(s->dict, "/Prev");
  }
  return std::nullopt;
}

}  // namespace quorvan::core::raw
