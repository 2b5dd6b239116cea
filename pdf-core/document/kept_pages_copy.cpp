/*
 * Writes a new PDF holding just the chosen pages by copying raw objects, without parsing them into
 * a document. It marks dropped pages and emptied tree nodes as cut, rewrites the remaining nodes
 * that changed, then walks references from the trailer to find what is still needed. Objects keep
 * their numbers, so untouched ones go over byte for byte and only the cross-reference rows are
 * new. Loose objects are written first, then rewritten ones, then object streams, and last the
 * cross-reference stream. Input it cannot handle yields none, not a partial file.
 */
#include "pdf-core/document/kept_pages_copy.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf-core/document/raw_pdf.h"
#include "pdf-core/document/raw_objects.h"
#include "pdf-core/document/raw_page_tree.h"
#include "pdf-core/document/raw_xref.h"
#include "pdf-core/document/written_streams.h"

namespace quorvan::core {
namespace {

using namespace raw;
using std::size_t;
using std::string_view;

// The node's dictionary with its kids and count as they are now.
std::optional<std::string> rewritten_node(const Node& node, const Tree& t, const std::vector<bool>& leaf_kept,
                                          const std::unordered_map<std::uint32_t, size_t>& leaf_index) {
  // Both values are views into node.dict, which is what lets their positions be worked out by
  // pointer difference below.
  auto kids = dict_value(node.dict, "/Kids");
  auto count = dict_value(node.dict, "/Count");
  if (!kids || !count || !is_integer(*count)) return std::nullopt;
  std::string list = "[";
  for (std::uint32_t k : node.kids) {
    if (auto leaf = leaf_index.find(k); leaf != leaf_index.end()) {
      if (!leaf_kept[leaf->second]) continue;
    } else if (t.nodes[t.node_of.at(k)].kept == 0) {
      continue;
    }
    // A size above 1 means an entry already follows the bracket. Kids 4, 7 and 9 with 7 dropped
    // give "[4 0 R 9 0 R]".
    if (list.size() > 1) list.push_back(' ');
    append_number(list, k);
    list.append(" 0 R");
  }
  list.push_back(']');
  std::string number;
  append_number(number, node.kept);
  const size_t kids_at = static_cast<size_t>(kids->data() - node.dict.data());
  const size_t count_at = static_cast<size_t>(count->data() - node.dict.data());
  std::string out(node.dict);
  // The later span first, so the earlier one keeps its place.
  if (kids_at > count_at) {
    out.replace(kids_at, kids->size(), list);
    out.replace(count_at, count->size(), number);
  } else {
    out.replace(count_at, count->size(), number);
    out.replace(kids_at, kids->size(), list);
  }
  return out;
}

}  // namespace

// keep_pages holds zero-based indexes. Their order and repeats have no effect, as they only set
// flags; an index at or past page_count gives none.
std::optional<std::string> copy_keeping_pages(string_view pdf, std::span<const std::uint32_t> keep_pages,
                                              size_t page_count) {
  if (!version_has_object_streams(pdf) || keep_pages.empty()) return std::nullopt;
  auto xref = read_raw_xref(pdf);
  if (!xref || xref->hybrid_or_encrypted) return std::nullopt;
  RawObjects src(pdf, std::move(*xref));
  const string_view trailer = src.xref().trailer;
  auto root_value = dict_value(trailer, "/Root");
  auto root = root_value ? reference_in(*root_value) : std::nullopt;
  if (!root) return std::nullopt;
  auto catalog = src.object(*root);
  if (!catalog || catalog->stream) return std::nullopt;
  auto pages_value = dict_value(catalog->value, "/Pages");
  auto pages = pages_value ? reference_in(*pages_value) : std::nullopt;
  if (!pages) return std::nullopt;
  std::vector<bool> keep(page_count, false);
  for (std::uint32_t k : keep_pages) {
    if (k >= page_count) return std::nullopt;
    keep[k] = true;
  }
  auto tree = read_tree(src, *pages, keep);
  // Leaves are matched to pages by position, so a tree with another number of leaves would make
  // the indexes name the wrong pages.
  if (!tree || tree->leaves.size() != page_count) return std::nullopt;

  // Cut: the dropped pages and the nodes left without pages; reached through nothing.
  enum : std::uint8_t { Unseen, Kept, Cut };
  // Cut is set before the walk starts; reach takes Unseen objects alone, so it stops at a cut one.
  std::vector<std::uint8_t> state(src.size(), Unseen);
  std::unordered_map<std::uint32_t, size_t> leaf_index;
  for (size_t i = 0; i < tree->leaves.size(); ++i) {
    leaf_index[tree->leaves[i]] = i;
    if (!keep[i]) state[tree->leaves[i]] = Cut;
  }
  std::unordered_map<std::uint32_t, std::string> changed;
  for (const Node& node : tree->nodes) {
    if (node.kept == 0) {
      state[node.number] = Cut;
    } else if (node.changed) {
      auto text = rewritten_node(node, *tree, keep, leaf_index);
      if (!text) return std::nullopt;
      changed.emplace(node.number, std::move(*text));
    }
  }
  std::vector<bool> is_object_stream(src.size(), false);
  bool any_in_stream = false;
  for (const XrefRow& r : src.xref().rows) {
    // A type 2 row names its object stream in field2 and its place inside that stream in field3.
    if (r.type == 2 && r.field2 < is_object_stream.size()) is_object_stream[r.field2] = any_in_stream = true;
  }
  // A file of loose objects is left to the PDFium road, whose packer gives it object streams.
  if (!any_in_stream) return std::nullopt;

  // Everything the trailer reaches, past no cut object.
  std::vector<std::uint32_t> queue;
  auto reach = [&](std::uint32_t n) {
    if (src.missing(n) || state[n] != Unseen) return;
    // Marked when queued, not when read, so loops such as a page's /Parent end and no object is
    // queued twice.
    state[n] = Kept;
    queue.push_back(n);
  };
  for (const char* key : {"/Root", "/Info"}) {
    if (auto v = dict_value(trailer, key)) {
      if (auto ref = reference_in(*v)) reach(*ref);
    }
  }
  std::vector<std::uint32_t> at_offset;
  std::map<std::uint32_t, std::vector<std::uint32_t>> in_stream;  // object stream -> its kept objects
  while (!queue.empty()) {
    const std::uint32_t n = queue.back();
    queue.pop_back();
    // Object streams are written again as containers at the end; one that is also referenced as a
    // plain object does not fit that scheme.
    if (is_object_stream[n]) return std::nullopt;
    string_view text;
    // A rewritten node is walked by its new text, so its dropped kids are no longer among its
    // references.
    if (auto c = changed.find(n); c != changed.end()) {
      text = c->second;
    } else {
      auto o = src.object(n);
      if (!o) return std::nullopt;
      text = o->value;
    }
    bool points_at_cut = false;
    auto follow = [&](std::uint32_t k) {
      if (k < state.size() && state[k] == Cut) points_at_cut = true;
      reach(k);
    };
    if (!for_each_reference(text, follow)) return std::nullopt;
    const XrefRow& r = src.xref().rows[n];
    // Its text is already in `changed` and is written from there; listing it below as well would
    // write it twice.
    if (changed.contains(n)) continue;
    if (points_at_cut) {
      // An outline entry, a link or a named destination leading to a dropped page: it now leads nowhere
      // instead of to whatever a reader makes of a missing page.
      auto o = src.object(n);
      // Only plain values can have references nulled here. A stream whose dictionary points at a
      // cut object ends the whole attempt.
      if (!o || o->stream) return std::nullopt;
      auto nulled = with_references_nulled(o->value, [&](std::uint32_t k) { return k < state.size() && state[k] == Cut; });
      if (!nulled) return std::nullopt;
      changed.emplace(n, std::move(*nulled));
      continue;
    }
    if (r.type == 1) at_offset.push_back(n);
    else in_stream[static_cast<std::uint32_t>(r.field2)].push_back(n);
  }

  const std::uint64_t size = src.size();
  std::vector<XrefRow> rows(size);
  // Object 0 heads the free list, with generation 65535 by convention.
  rows[0] = {0, 0, 65535};
  std::string out;
  out.reserve(pdf.size());
  // The first eight bytes are the version header, such as "%PDF-1.7". The comment of high bytes
  // after it marks the file as binary.
  out.append(pdf.substr(0, 8)).append("\n%\xE2\xE3\xCF\xD3\n");
  std::sort(at_offset.begin(), at_offset.end(),
            [&](std::uint32_t a, std::uint32_t b) { return src.xref().rows[a].field2 < src.xref().rows[b].field2; });
  auto copy_at_offset = [&](std::uint32_t n) -> bool {
    auto o = src.object(n);
    if (!o) return false;
    // The offset is taken before the append, while out.size() is still where the object will
    // begin.
    rows[n] = {1, out.size(), src.xref().rows[n].field3};
    out.append(pdf.substr(o->start, o->end - o->start)).push_back('\n');
    return true;
  };
  for (std::uint32_t n : at_offset) {
    if (!copy_at_offset(n)) return std::nullopt;
  }
  for (auto& [n, text] : changed) {
    // For an object that sat in a stream, field3 is an index, not a generation; such objects have
    // generation 0.
    const std::uint32_t gen = src.xref().rows[n].type == 1 ? src.xref().rows[n].field3 : 0;
    rows[n] = {1, out.size(), gen};
    append_object(out, n, gen, text);
  }
  for (auto& [s, objects] : in_stream) {
    const ObjectStream* stream = src.stream(s);
    if (!stream) return std::nullopt;
    bool whole = objects.size() == stream->entries.size();
    // The map key was narrowed to 32 bits, so the full field2 is compared again before the stream
    // is taken as unchanged.
    for (std::uint32_t n : objects) whole = whole && src.xref().rows[n].field2 == s;
    if (whole) {
      // Every object it holds is kept as it is: the stream goes over unopened.
      if (!copy_at_offset(s)) return std::nullopt;
      // The stream keeps its number and contents, so the old rows still hold.
      for (std::uint32_t n : objects) rows[n] = src.xref().rows[n];
      continue;
    }
    // It held a dropped or rewritten object: packed again with what it keeps.
    std::sort(objects.begin(), objects.end(),
              [&](std::uint32_t a, std::uint32_t b) { return src.xref().rows[a].field3 < src.xref().rows[b].field3; });
    std::vector<std::pair<std::uint32_t, string_view>> texts;
    for (size_t k = 0; k < objects.size(); ++k) {
      auto o = src.object(objects[k]);
      if (!o) return std::nullopt;
      texts.emplace_back(objects[k], o->value);
      // Indexes close up: if places 0, 1 and 2 lose place 1, the object from place 2 gets index 1.
      rows[objects[k]] = {2, s, static_cast<std::uint32_t>(k)};
    }
    rows[s] = {1, out.size(), 0};
    if (!append_object_stream(out, s, texts)) return std::nullopt;
  }
  std::string entries;
  // Only these entries are carried over. A /Prev would be an offset into the old file's layout.
  for (const char* key : {"/Root", "/Info", "/ID"}) {
    if (auto v = dict_value(trailer, key)) entries.append(key).append(" ").append(*v);
  }
  if (!append_xref_stream(out, rows, entries)) return std::nullopt;
  return out;
}

}  // namespace quorvan::core
