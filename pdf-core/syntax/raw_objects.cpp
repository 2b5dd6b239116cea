/*
 * Looks up an object by its number in the cross-reference rows and cuts its text out of the file's
 * bytes or out of an object stream's data. `object` goes through `row_of` to the row, then either
 * to `at_offset` or to `stream`, which reads a stream once and keeps the result, failures
 * included. A stream's length may itself be a reference, so `at_offset`, `stream_length` and
 * `object` call one another; the mark in `streams_` and the count `streams_open_` end that
 * recursion. The views handed out point into the file or into room the readers keep, so they last
 * no longer than those.
 */
#include "pdf-core/syntax/raw_objects.h"

#include <algorithm>

#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/syntax/rotation_scan.h"
#include "pdf-core/pdf/syntax_chars.h"

namespace quorvan::core::raw {

using std::size_t;
using std::string_view;

// An entry's text runs to the start of the next, the last one's to the end of `data`: with `first`
// 10 and offsets 0 and 7, entry 0 is bytes 10 to 16. `read_stream` admits only rising offsets
// within `data`, which keeps `to - from` from wrapping. `index` must be below `entries.size()`.
string_view ObjectStream::text(size_t index) const {
  const size_t from = first + entries[index].second;
  const size_t to = index + 1 < entries.size() ? first + entries[index + 1].second : data.size();
  return string_view(data).substr(from, to - from);
}

string_view trimmed(string_view s) {
  const size_t a = skip_space(s, 0);
  size_t b = s.size();
  while (b > a && (pdf::is_pdf_space(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// The rows must be sorted by object number: the last one is taken for the highest here, and `slot`
// searches them by halves when no table is made.
RawObjects::RawObjects(string_view pdf, RawXref xref)
    : pdf_(pdf), x_(std::move(xref)), budget_(inflate_budget(pdf.size())) {
  if (x_.rows.empty()) return;
  // Taken in 64 bits, since the highest 32-bit number plus one would wrap to 0.
  const std::uint64_t span = std::uint64_t{x_.rows.back().first} + 1;
  // With 1000 rows the table may span 5024 numbers, so a highest number of 5023 still gets one;
  // past that `slot_of_` stays empty and `slot` searches the rows.
  if (span > 4 * x_.rows.size() + 1024) return;
  slot_of_.assign(static_cast<size_t>(span), UINT32_MAX);
  for (size_t i = 0; i < x_.rows.size(); ++i) slot_of_[x_.rows[i].first] = static_cast<std::uint32_t>(i);
}

size_t RawObjects::slot(std::uint32_t n) const {
  // An empty table beside rows means the numbers were too sparse for one. Without rows this branch
  // is taken too, and gives npos for every number.
  if (!slot_of_.empty() || x_.rows.empty()) {
    return n < slot_of_.size() && slot_of_[n] != UINT32_MAX ? slot_of_[n] : npos;
  }
  auto it = std::lower_bound(x_.rows.begin(), x_.rows.end(), n,
                             [](const std::pair<std::uint32_t, XrefRow>& r, std::uint32_t v) { return r.first < v; });
  return it != x_.rows.end() && it->first == n ? static_cast<size_t>(it - x_.rows.begin()) : npos;
}

const XrefRow* RawObjects::row_of(std::uint32_t n) const {
  const size_t s = slot(n);
  return s == npos ? nullptr : &x_.rows[s].second;
}

std::uint32_t RawObjects::generation(std::uint32_t n) const {
  const XrefRow* r = row_of(n);
  // In a type 2 row `field3` is the index within the object stream, so it must not pass for a
  // generation.
  return r && r->type == 1 ? r->field3 : 0;
}

std::optional<Located> RawObjects::object(std::uint32_t n, bool length_of_stream) {
  const XrefRow* found = row_of(n);
  if (!found) return std::nullopt;
  const XrefRow& r = *found;
  if (r.type == 2) {
    if (r.field2 > kMaxObjects) return std::nullopt;
    const ObjectStream* s = stream(static_cast<std::uint32_t>(r.field2));
    // The stream's own header must name `n` at the index the row gives; a row that disagrees with
    // it gives no object.
    if (!s || r.field3 >= s->entries.size() || s->entries[r.field3].first != n) return std::nullopt;
    return Located{trimmed(s->text(r.field3)), false, 0, 0, {}};
  }
  return at_offset(n, r, length_of_stream);
}

const ObjectStream* RawObjects::stream(std::uint32_t n) {
  // A null found here is an answer too: a stream that could not be read is not tried again.
  if (auto it = streams_.find(n); it != streams_.end()) return it->second.get();
  // Marked before it is read: a stream whose length leads back to itself finds it unreadable.
  streams_.emplace(n, nullptr);
  if (streams_open_ >= kMaxLengthChain) return nullptr;
  ++streams_open_;
  auto made = read_stream(n);
  --streams_open_;
  // Looked up afresh, because `read_stream` can add other streams to the map through a length, and
  // a rehash would invalidate an iterator taken before it. The ObjectStream itself is held by
  // pointer and stays where it is.
  std::unique_ptr<ObjectStream>& kept = streams_[n];
  kept = std::move(made);
  return kept.get();
}

const ObjectStream* RawObjects::stream_if_read(std::uint32_t n) const {
  auto it = streams_.find(n);
  return it == streams_.end() ? nullptr : it->second.get();
}

std::optional<Located> RawObjects::at_offset(std::uint32_t n, const XrefRow& r, bool length_of_stream) {
  if (r.field2 >= pdf_.size()) return std::nullopt;
  size_t p = static_cast<size_t>(r.field2);
  auto number = number_at<std::uint64_t>(pdf_, p);
  auto gen = number_at<std::uint64_t>(pdf_, p);
  p = skip_space(pdf_, p);
  // Both the number and the generation in front of "obj" must match the row, so an offset that
  // lands on another object is refused.
  if (!number || !gen || *number != n || *gen != r.field3 || !pdf_.substr(p).starts_with("obj")) return std::nullopt;
  const size_t value_at = skip_space(pdf_, p + 3);
  auto value_end = skip_value(pdf_, value_at);
  if (!value_end) return std::nullopt;
  Located l{pdf_.substr(value_at, *value_end - value_at), false, static_cast<size_t>(r.field2), 0, {}};
  size_t q = skip_space(pdf_, *value_end);
  if (pdf_.substr(q).starts_with("stream")) {
    // An object fetched as a length must not be a stream itself, which keeps `at_offset` from
    // going on to yet another length.
    if (length_of_stream || !l.value.starts_with("<<")) return std::nullopt;
    auto length = stream_length(l.value);
    if (!length) return std::nullopt;
    q += 6;
    // CR LF, LF alone and CR alone are each passed over; the data starts right after.
    if (q < pdf_.size() && pdf_[q] == '\r') ++q;
    if (q < pdf_.size() && pdf_[q] == '\n') ++q;
    // Compared by subtraction, since `q` plus a huge length could overflow; `q` is within the file
    // here.
    if (*length > pdf_.size() - q) return std::nullopt;
    l.data = pdf_.substr(q, static_cast<size_t>(*length));
    q = skip_space(pdf_, q + static_cast<size_t>(*length));
    // The length is accepted only when "endstream" follows the data it measures, after white space
    // at most.
    if (!pdf_.substr(q).starts_with("endstream")) return std::nullopt;
    q = skip_space(pdf_, q + 9);
    l.stream = true;
  }
  if (!pdf_.substr(q).starts_with("endobj")) return std::nullopt;
  l.end = q + 6;
  return l;
}

std::optional<std::uint64_t> RawObjects::stream_length(string_view dict) {
  auto v = dict_value(dict, "/Length");
  if (!v) return std::nullopt;
  if (auto ref = reference_in(*v)) {
    // The length may lie in an object stream, which is then opened while this one is still being
    // read; `stream` counts that nesting.
    auto o = object(*ref, true);
    if (!o) return std::nullopt;
    v = o->value;
  }
  size_t p = 0;
  auto n = number_at<std::uint64_t>(*v, p);
  // The number must fill the whole value: "12 0" stops short of the end and gives none.
  if (!n || p != v->size()) return std::nullopt;
  return n;
}

std::unique_ptr<ObjectStream> RawObjects::read_stream(std::uint32_t n) {
  const XrefRow* r = row_of(n);
  // The stream must lie at an offset of its own; one listed inside another object stream is
  // refused.
  if (!r || r->type != 1) return nullptr;
  auto l = at_offset(n, *r, false);
  if (!l || !l->stream) return nullptr;
  const string_view dict = l->value;
  if (dict_value(dict, "/Type") != "/ObjStm" || dict_value(dict, "/Extends") || dict_value(dict, "/DecodeParms")) {
    return nullptr;
  }
  // Flate-compressed, or stored as it is (rare, but a reader takes its data as the header and objects).
  auto filter = dict_value(dict, "/Filter");
  if (filter && filter != "/FlateDecode" && filter != "[/FlateDecode]") return nullptr;
  auto count = integer_value(dict, "/N");
  auto first = integer_value(dict, "/First");
  if (!count || !first || *count > kMaxObjects) return nullptr;
  const size_t cap = std::min(kMaxInflatedObjectStream, budget_);
  std::optional<string_view> inflated;
  if (filter) {
    inflated = inflated_elsewhere(l->data);
    // Donated data is held to the same cap as data inflated here, and is charged to the budget
    // below in the same way.
    if (inflated && inflated->size() > cap) return nullptr;
    if (!inflated) inflated = inflate_kept(l->data, cap);
  } else if (l->data.size() <= cap) {
    inflated = l->data;
  }
  if (!inflated) return nullptr;
  budget_ -= inflated->size();
  auto s = std::make_unique<ObjectStream>();
  s->data = *inflated;
  s->stored = l->data;
  s->inflated = filter.has_value();
  s->first = static_cast<size_t>(*first);
  if (s->first > s->data.size()) return nullptr;
  // The pairs are read from the bytes before `first` alone, so a count larger than the header
  // holds runs out of numbers and is refused instead of reading into the objects.
  const string_view head = string_view(s->data).substr(0, s->first);
  size_t h = 0;
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto number = number_at<std::uint32_t>(head, h);
    auto offset = number_at<std::uint64_t>(head, h);
    if (!number || !offset || *offset > s->data.size() - s->first) return nullptr;
    // Offsets must rise strictly, as `text` ends each entry where the next begins. A header "11 0
    // 12 7 " with `first` 10 gives the entries (11, 0) and (12, 7).
    if (!s->entries.empty() && *offset <= s->entries.back().second) return nullptr;
    s->entries.emplace_back(*number, static_cast<size_t>(*offset));
  }
  return s;
}

void RawObjects::inflate_like(std::vector<const RawObjects*> donors) {
  donors_ = std::move(donors);
  // The table points into the former donors' streams, so it is dropped and built again when next
  // needed.
  donated_.clear();
  donated_made_ = false;
}

std::optional<string_view> RawObjects::inflated_elsewhere(string_view z) {
  if (donors_.empty()) return std::nullopt;
  if (!donated_made_) {
    donated_made_ = true;
    for (const RawObjects* d : donors_) {
      for (const auto& [n, s] : d->streams_)
        if (s && s->inflated) donated_.emplace(s->stored.size(), s.get());
    }
  }
  // Equal stored bytes inflate to equal data: a comparison costs a small part of an inflation.
  auto [from, to] = donated_.equal_range(z.size());
  // Streams of equal size share a key, so the bytes decide between them.
  for (auto it = from; it != to; ++it) {
    if (it->second->stored == z) return it->second->data;
  }
  return std::nullopt;
}

std::optional<string_view> RawObjects::inflate_kept(string_view z, size_t cap) {
  // Room is taken a few megabytes at a time, never less than a small file's bytes would need.
  constexpr size_t kRoomStep = size_t{8} << 20;
  size_t room = first_inflate_room(z.size(), cap);
  for (;;) {
    if (room_.empty() || room_.back().size() - room_used_ < room) {
      // A 10 KB file takes 64 KiB at a time, a 1 MB file 2 MB, a 100 MB file 8 MiB; a stream that
      // needs more gets a buffer of its own size. Earlier buffers are kept, as views point into
      // them.
      base::HugePageBuffer more(std::max(room, std::min(kRoomStep, std::max<size_t>(pdf_.size() * 2, 65536))));
      if (!more.data()) return std::nullopt;
      room_.push_back(std::move(more));
      room_used_ = 0;
    }
    char* at = room_.back().data() + room_used_;
    const InflatedInto r = inflate_zlib_into(z, at, room);
    if (r.ok) {
      // Moved on only after success, so a failed try leaves its room to be written over.
      room_used_ += r.produced;
      return string_view(at, r.produced);
    }
    // Only a lack of room is worth another try, and only below the cap; each try inflates `z` from
    // its start.
    if (!r.short_of_room || room >= cap) return std::nullopt;
    room = next_inflate_room(room, cap);
  }
}

}  // namespace quorvan::core::raw
