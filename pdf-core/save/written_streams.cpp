#include "pdf-core/save/written_streams.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "base/system/worker_threads.h"
#include "pdf-core/syntax/flate.h"
#include "pdf-core/syntax/raw_pdf.h"

namespace quorvan::core::raw {

namespace {

void append_head(std::string& out, std::uint64_t number, std::uint64_t gen) {
  append_number(out, number);
  out.push_back(' ');
  append_number(out, gen);
  out.append(" obj\n");
}

}  // namespace

void append_object(std::string& out, std::uint64_t number, std::uint64_t gen, std::string_view value) {
  append_head(out, number, gen);
  out.append(value).append("\nendobj\n");
}

void append_object(std::string& out, std::uint64_t number, std::uint64_t gen, std::string_view dict,
                   std::string_view data) {
  append_head(out, number, gen);
  out.append(dict).append("\nstream\n").append(data).append("\nendstream\nendobj\n");
}

bool states_length(std::string_view dict, std::size_t size) { return integer_value(dict, "/Length") == size; }

std::optional<std::string> with_length(std::string_view dict, std::size_t size) {
  std::string length;
  append_number(length, size);
  return with_entry(dict, "/Length", length);
}

namespace {

// Object `number` as an object stream holding `objects`, as append_object_stream writes it.
std::optional<std::string> object_stream_text(std::uint64_t number,
                                              std::span<const std::pair<std::uint32_t, std::string_view>> objects) {
  std::string head, data;
  for (const auto& [n, text] : objects) {
    append_number(head, n);
    head.push_back(' ');
    append_number(head, data.size());
    head.push_back(' ');
    data.append(text).push_back('\n');
  }
  if (!head.empty()) head.back() = '\n';
  // The default level: the best takes about three times as long for a few per cent of these objects.
  auto packed = deflated(head + data, Z_DEFAULT_COMPRESSION);
  if (!packed) return std::nullopt;
  std::string out;
  out.reserve(packed->size() + 128);
  append_number(out, number);
  out.append(" 0 obj\r\n<</Type/ObjStm/N ");
  append_number(out, objects.size());
  out.append("/First ");
  append_number(out, head.size());
  out.append("/Filter/FlateDecode/Length ");
  append_number(out, packed->size());
  out.append(">>stream\r\n").append(*packed).append("\r\nendstream\r\nendobj\r\n");
  return out;
}

}  // namespace

bool append_object_stream(std::string& out, std::uint64_t number,
                          std::span<const std::pair<std::uint32_t, std::string_view>> objects) {
  auto text = object_stream_text(number, objects);
  if (!text) return false;
  out.append(*text);
  return true;
}

bool append_object_streams(std::string& out, std::span<const ObjectStreamChunk> chunks,
                           std::vector<std::uint64_t>& offsets) {
  // Packing is most of the cost and each stream packs alone: a few threads share the streams, every
  // workers-th one each, and the streams go into `out` in their order afterwards.
  constexpr std::size_t kMaxWorkers = 4;
  const std::size_t workers = std::min(kMaxWorkers, chunks.size());
  std::vector<std::optional<std::string>> texts(chunks.size());
  auto pack_every = [&](std::size_t first) {
    for (std::size_t i = first; i < chunks.size(); i += workers)
      texts[i] = object_stream_text(chunks[i].number, chunks[i].objects);
  };
  base::run_on_workers(workers, pack_every);
  for (const auto& text : texts) {
    if (!text) return false;
    offsets.push_back(out.size());
    out.append(*text);
  }
  return true;
}

bool append_xref_stream(std::string& out, NumberedRows given, std::string_view trailer) {
  // A gap this short costs less as free rows than as a subsection of its own.
  constexpr std::uint32_t kLongGap = 32;
  std::stable_sort(given.begin(), given.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::uint64_t number = given.empty() ? 1 : std::uint64_t{given.back().first} + 1;
  if (number > kMaxObjects) return false;
  const std::uint64_t offset = out.size();
  std::vector<XrefRow> rows;
  std::vector<std::uint64_t> index;  // first number and count of each subsection
  rows.reserve(given.size() + 2);
  auto add = [&](std::uint64_t n, const XrefRow& r) {
    const std::uint64_t next = index.empty() ? 0 : index[index.size() - 2] + index.back();
    if (!index.empty() && n < next) return;  // a number given twice keeps its first row
    if (index.empty() || n >= next + kLongGap) {
      index.push_back(n);
      index.push_back(0);
    } else {
      for (; index[index.size() - 2] + index.back() < n; ++index.back()) rows.push_back({0, 0, 0});
    }
    rows.push_back(r);
    ++index.back();
  };
  if (given.empty() || given.front().first != 0) add(0, {0, 0, 65535});
  for (const auto& [n, r] : given) add(n, r);
  add(number, {1, offset, 0});
  std::uint64_t widest2 = 0, widest3 = 0;
  for (const XrefRow& r : rows) {
    widest2 = std::max(widest2, r.field2);
    widest3 = std::max<std::uint64_t>(widest3, r.field3);
  }
  const int w2 = bytes_for(widest2), w3 = std::max(2, bytes_for(widest3));
  const std::size_t width = static_cast<std::size_t>(1 + w2 + w3);
  // PNG Up: each row after a filter byte of 2, as its difference from the row above; written in place, a
  // row at a time, as the file's tens of thousands of rows cost more pushed byte by byte.
  std::string table(rows.size() * (width + 1), '\0');
  unsigned char above[17] = {}, row[17];
  char* at = table.data();
  for (const XrefRow& r : rows) {
    row[0] = static_cast<unsigned char>(r.type);
    for (int i = 0; i < w2; ++i) row[1 + i] = static_cast<unsigned char>(r.field2 >> (8 * (w2 - 1 - i)));
    for (int i = 0; i < w3; ++i) row[1 + w2 + i] = static_cast<unsigned char>(r.field3 >> (8 * (w3 - 1 - i)));
    *at++ = '\2';
    for (std::size_t i = 0; i < width; ++i) *at++ = static_cast<char>(static_cast<unsigned char>(row[i] - above[i]));
    std::copy(row, row + width, above);
  }
  auto packed = deflated(table, Z_DEFAULT_COMPRESSION);
  if (!packed) return false;
  append_number(out, number);
  out.append(" 0 obj\r\n<</Type/XRef/Size ");
  append_number(out, number + 1);
  if (index.size() > 2 || index.front() != 0) {
    out.append("/Index[");
    for (std::size_t i = 0; i < index.size(); ++i) {
      if (i > 0) out.push_back(' ');
      append_number(out, index[i]);
    }
    out.push_back(']');
  }
  out.append("/W[1 ");
  append_number(out, static_cast<std::uint64_t>(w2));
  out.push_back(' ');
  append_number(out, static_cast<std::uint64_t>(w3));
  out.push_back(']');
  append_token_text(out, trailer);
  out.append("/Filter/FlateDecode/DecodeParms<</Predictor 12/Columns ");
  append_number(out, width);
  out.append(">>/Length ");
  append_number(out, packed->size());
  out.append(">>stream\r\n").append(*packed).append("\r\nendstream\r\nendobj\r\nstartxref\r\n");
  append_number(out, offset);
  out.append("\r\n%%EOF\r\n");
  return true;
}

}  // namespace quorvan::core::raw
