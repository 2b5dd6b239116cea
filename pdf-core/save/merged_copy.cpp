#include "pdf-core/save/merged_copy.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "base/memory/huge_page_buffer.h"
#include "base/text/hex_digit.h"
#include "pdf-core/save/merge_parts.h"
#include "pdf-core/save/merged_catalog.h"
#include "pdf-core/syntax/raw_page_tree.h"
#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/save/written_mend.h"
#include "pdf-core/save/written_streams.h"

namespace quorvan::core {
namespace {

using namespace merge;
using raw::XrefRow;
using std::size_t;
using std::string_view;

// Objects per new object stream, as the packer (object_streams.h) writes them.
constexpr size_t kPerStream = 200;

// The objects of one part the merged file holds. `rewrite`, by slot: the objects of the part that keeps its
// numbers whose text changes (an entry set, a reference to an object the part lacks, which would name another
// part's, or a destination name an earlier part defines).
struct Reached {
  std::vector<std::uint32_t> objects;
  std::vector<bool> rewrite;
};

// The text the walk reads of an object with edits: the entries to be set hold null, so that what they held
// is not copied.
std::optional<std::string> walked_text(string_view value,
                                       const std::vector<std::pair<std::string, std::string>>& edits) {
  std::string text(value);
  for (const auto& e : edits) {
    auto t = raw::with_entry(text, e.first, "null");
    if (!t) return std::nullopt;
    text = std::move(*t);
  }
  return text;
}

// Every object of `part` its starts reach; none when one cannot be read or is an object or
// cross-reference stream.
std::optional<Reached> walk(Part& part) {
  raw::RawObjects& objects = part.objects;
  Reached r;
  std::vector<bool> reached(objects.count(), false);
  r.rewrite.assign(objects.count(), false);
  std::vector<bool> is_object_stream(objects.count(), false);
  for (size_t i = 0; i < objects.count(); ++i) {
    const XrefRow& row = objects.row(i);
    if (row.type != 2 || row.field2 > raw::kMaxObjects) continue;
    const size_t s = objects.slot(static_cast<std::uint32_t>(row.field2));
    if (s != raw::RawObjects::npos) is_object_stream[s] = true;
  }
  std::vector<std::uint32_t> queue;
  bool lacking = false;
  auto reach = [&](std::uint32_t n) {
    const size_t slot = objects.slot(n);
    if (slot == raw::RawObjects::npos) {
      lacking = true;
      return;
    }
    if (reached[slot]) return;
    reached[slot] = true;
    queue.push_back(n);
  };
  for (std::uint32_t n : part.starts) reach(n);
  while (!queue.empty()) {
    const std::uint32_t n = queue.back();
    queue.pop_back();
    const size_t slot = objects.slot(n);
    if (is_object_stream[slot]) return std::nullopt;
    auto o = objects.object(n);
    if (!o) return std::nullopt;
    if (o->stream) {
      const auto type = raw::dict_value(o->value, "/Type");
      if (type == "/XRef" || type == "/ObjStm") return std::nullopt;
    }
    std::string edited;
    string_view text = o->value;
    if (auto e = part.edits.find(n); e != part.edits.end()) {
      auto t = walked_text(o->value, e->second);
      if (!t) return std::nullopt;
      edited = std::move(*t);
      text = edited;
      r.rewrite[slot] = true;
    }
    lacking = false;
    if (!raw::for_each_reference(text, reach)) return std::nullopt;
    if (lacking && !part.renumbered) r.rewrite[slot] = true;
    // A part that keeps its numbers after one defining the same destination names leads by them anew.
    if (!part.renumbered && !part.named_targets.empty() && !r.rewrite[slot]) {
      auto named = with_named_targets(text, part.named_targets);
      if (!named) return std::nullopt;
      r.rewrite[slot] = *named != text;
    }
    r.objects.push_back(n);
  }
  return r;
}

// The merged file being written, with its cross-reference rows and the objects still to be packed.
class Writer {
 public:
  explicit Writer(Merge& m) : m_(m) {}

  std::string out;

  void row(std::uint32_t n, XrefRow r) { rows_.emplace_back(n, r); }
  void pack(std::uint32_t n, string_view text) { packed_.emplace_back(n, text); }
  void pack(std::uint32_t n, std::string text) { packed_.emplace_back(n, owned_.emplace_back(std::move(text))); }

  // An object at an offset of its part as it is; a stream whose length it does not state directly anew.
  bool copy(string_view pdf, const raw::Located& o, std::uint32_t n, std::uint32_t gen) {
    if (o.stream && !raw::states_length(o.value, o.data.size())) return stream(n, gen, o.value, o.data);
    row(n, {1, out.size(), gen});
    out.append(pdf.substr(o.start, o.end - o.start)).push_back('\n');
    return true;
  }
  void loose(std::uint32_t n, std::uint32_t gen, string_view text) {
    row(n, {1, out.size(), gen});
    raw::append_object(out, n, gen, text);
  }
  // A stream with a new dictionary and its data as stored.
  bool stream(std::uint32_t n, std::uint32_t gen, string_view dict, string_view data) {
    auto d = raw::with_length(dict, data.size());
    if (!d) return false;
    row(n, {1, out.size(), gen});
    raw::append_object(out, n, gen, *d, data);
    return true;
  }

  bool finish(string_view trailer) {
    std::vector<raw::ObjectStreamChunk> chunks;
    for (size_t at = 0; at < packed_.size(); at += kPerStream) {
      const size_t end = std::min(packed_.size(), at + kPerStream);
      auto s = m_.number();
      if (!s) return false;
      for (size_t i = at; i < end; ++i) row(packed_[i].first, {2, *s, static_cast<std::uint32_t>(i - at)});
      chunks.push_back({*s, std::span(packed_.data() + at, end - at)});
    }
    std::vector<std::uint64_t> offsets;
    if (!raw::append_object_streams(out, chunks, offsets)) return false;
    for (size_t i = 0; i < chunks.size(); ++i) row(static_cast<std::uint32_t>(chunks[i].number), {1, offsets[i], 0});
    return raw::append_xref_stream(out, std::move(rows_), trailer);
  }

 private:
  Merge& m_;
  raw::NumberedRows rows_;
  std::vector<std::pair<std::uint32_t, string_view>> packed_;
  std::deque<std::string> owned_;
};

// Object `n` of part `k` renumbered, with its edits set.
std::optional<std::string> rewritten(Merge& m, size_t k, std::uint32_t n, string_view value) {
  auto text = m.renumbered(k, value);
  if (!text) return std::nullopt;
  if (auto e = m.parts[k].edits.find(n); e != m.parts[k].edits.end()) {
    for (const auto& [key, v] : e->second) {
      text = raw::with_entry(*text, key, v);
      if (!text) return std::nullopt;
    }
  }
  if (!m.parts[k].named_targets.empty()) text = with_named_targets(*text, m.parts[k].named_targets);
  return text;
}

// The part that keeps its numbers: what nothing changes stays as it is, its object streams copied unopened
// when they hold only such objects.
bool write_kept(Merge& m, size_t k, const Reached& r, Writer& w) {
  Part& part = m.parts[k];
  raw::RawObjects& objects = part.objects;
  std::vector<std::uint32_t> at_offset;
  std::map<std::uint32_t, std::vector<std::uint32_t>> in_stream;
  for (std::uint32_t n : r.objects) {
    auto o = objects.object(n);
    if (!o) return false;
    const XrefRow& row = *objects.row_of(n);
    const std::uint32_t gen = objects.generation(n);
    if (r.rewrite[objects.slot(n)]) {
      auto text = rewritten(m, k, n, o->value);
      if (!text) return false;
      if (o->stream) {
        if (!w.stream(n, gen, *text, o->data)) return false;
      } else if (gen != 0) {
        w.loose(n, gen, *text);
      } else {
        w.pack(n, std::move(*text));
      }
    } else if (row.type == 2) {
      in_stream[static_cast<std::uint32_t>(row.field2)].push_back(n);
    } else if (o->stream || gen != 0) {
      at_offset.push_back(n);
    } else {
      w.pack(n, o->value);
    }
  }
  auto offset_of = [&](std::uint32_t n) { return objects.row_of(n)->field2; };
  std::sort(at_offset.begin(), at_offset.end(),
            [&](std::uint32_t a, std::uint32_t b) { return offset_of(a) < offset_of(b); });
  for (std::uint32_t n : at_offset) {
    auto o = objects.object(n);
    if (!o || !w.copy(part.pdf, *o, n, objects.generation(n))) return false;
  }
  for (auto& [s, held] : in_stream) {
    const raw::ObjectStream* stream = objects.stream(s);
    if (!stream) return false;
    if (held.size() == stream->entries.size()) {
      auto o = objects.object(s);
      if (!o || !w.copy(part.pdf, *o, s, objects.generation(s))) return false;
      for (std::uint32_t n : held) w.row(n, *objects.row_of(n));
      continue;
    }
    for (std::uint32_t n : held) {
      auto o = objects.object(n);
      if (!o) return false;
      w.pack(n, o->value);
    }
  }
  return true;
}

// Another part: every object renumbered, streams with their data as stored.
bool write_renumbered(Merge& m, size_t k, const Reached& r, Writer& w) {
  Part& part = m.parts[k];
  for (std::uint32_t n : r.objects) {
    auto o = part.objects.object(n);
    if (!o) return false;
    auto text = rewritten(m, k, n, o->value);
    if (!text) return false;
    const std::uint32_t merged = m.number_of(k, n);
    if (o->stream) {
      if (!w.stream(merged, 0, *text, o->data)) return false;
    } else {
      w.pack(merged, std::move(*text));
    }
  }
  return true;
}

// A fresh file identifier from what the sources name themselves by: their own identifiers and sizes.
std::string file_id(std::span<const MergedSource> sources, const Merge& m) {
  std::string key;
  for (size_t k = 0; k < sources.size(); ++k) {
    key.append(raw::dict_value(m.parts[k].objects.xref().trailer, "/ID").value_or(sources[k].pdf.substr(0, 1024)));
    raw::append_number(key, sources[k].pdf.size());
  }
  const size_t a = std::hash<string_view>{}(key), b = std::hash<string_view>{}(key + "/ID");
  std::string hex = "<";
  for (size_t v : {a, b}) {
    hex += base::hex_digits(v, 16);
  }
  hex.push_back('>');
  return "/ID [" + hex + hex + "]";
}

}  // namespace

std::optional<std::string> merge_whole_documents(std::span<const MergedSource> sources) {
  if (sources.size() < 2) return std::nullopt;
  Merge m;
  // PDFium's road writes 1.7 unless a source names a later version.
  std::string version = "1.7";
  std::vector<raw::RawXref> xrefs;
  xrefs.reserve(sources.size());
  for (const MergedSource& s : sources) {
    const std::string v = header_version(s.pdf);
    if (!s.pdf.starts_with("%PDF-") || v.empty() || s.page_count == 0) return std::nullopt;
    version = std::max(version, v);
    auto xref = raw::read_raw_xref(s.pdf);
    if (!xref || xref->hybrid_or_encrypted || xref->rows.empty()) return std::nullopt;
    xrefs.push_back(std::move(*xref));
  }
  // The room for the file, its pages faulted in on a thread of their own while the parts are read and joined.
  Writer w(m);
  size_t total = 0;
  for (const MergedSource& s : sources) total += s.pdf.size();
  w.out.reserve(total + total / 8);
  base::advise_huge_pages(w.out.data(), w.out.capacity());
  const std::jthread populating = base::populate_ahead(w.out.data(), w.out.capacity());
  // The part with the most objects keeps its numbers, so that its objects are copied as they are wherever it
  // stands; the others' objects take as many numbers as they are, after its.
  const size_t kept = static_cast<size_t>(
      std::max_element(xrefs.begin(), xrefs.end(),
                       [](const raw::RawXref& a, const raw::RawXref& b) { return a.rows.size() < b.rows.size(); }) -
      xrefs.begin());
  m.next = std::uint64_t{xrefs[kept].rows.back().first} + 1;
  m.parts.reserve(sources.size());
  for (size_t k = 0; k < sources.size(); ++k) {
    const std::uint64_t taken = xrefs[k].rows.size();
    if (k != kept && m.next + taken >= raw::kMaxObjects) return std::nullopt;
    Part& part = m.parts.emplace_back(sources[k].pdf, std::move(xrefs[k]), k == kept);
    if (sources[k].reading) part.objects.inflate_like({sources[k].reading});
    if (k == kept) continue;
    part.base = static_cast<std::uint32_t>(m.next);
    m.next += taken;
  }
  if (m.next >= raw::kMaxObjects) return std::nullopt;
  auto pages_root = m.number();
  if (!pages_root) return std::nullopt;
  std::string kids;
  std::uint64_t count = 0;
  for (size_t k = 0; k < m.parts.size(); ++k) {
    Part& part = m.parts[k];
    auto found = raw::catalog_pages(part.objects);
    if (!found) return std::nullopt;
    part.catalog = found->catalog_dict;
    const std::uint32_t pages = found->pages;
    const size_t page_count = sources[k].page_count;
    part.pages = page_count;
    auto tree = raw::read_tree(part.objects, pages, std::vector<bool>(page_count, true));
    if (!tree || tree->leaves.size() != page_count) return std::nullopt;
    if (raw::integer_value(tree->nodes.front().dict, "/Count") != page_count) return std::nullopt;
    part.edits[pages].emplace_back("/Parent", Merge::ref(*pages_root));
    part.starts.push_back(pages);
    raw::append_token_text(kids, m.ref_to(k, pages));
    count += page_count;
  }
  auto entries = joined_catalog_entries(m);
  if (!entries) return std::nullopt;
  std::string pages_text = "<< /Type /Pages /Kids [" + kids + "] /Count ";
  raw::append_number(pages_text, count);
  m.made.emplace_back(*pages_root, pages_text + " >>");
  auto catalog = m.add("<< /Type /Catalog /Pages " + Merge::ref(*pages_root) + *entries + " >>");
  if (!catalog) return std::nullopt;

  w.out.append("%PDF-").append(version).append("\n%\xE2\xE3\xCF\xD3\n");
  for (size_t k = 0; k < m.parts.size(); ++k) {
    auto reached = walk(m.parts[k]);
    if (!reached) return std::nullopt;
    const bool written = m.parts[k].renumbered ? write_renumbered(m, k, *reached, w) : write_kept(m, k, *reached, w);
    if (!written) return std::nullopt;
  }
  for (const auto& [n, text] : m.made) w.pack(n, string_view(text));
  if (!w.finish("/Root " + Merge::ref(*catalog) + file_id(sources, m))) return std::nullopt;
  return std::move(w.out);
}

}  // namespace quorvan::core
