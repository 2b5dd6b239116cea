#include "pdf-core/save/kept_pages_copy.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/memory/huge_page_buffer.h"
#include "pdf-core/save/kept_destinations.h"
#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/syntax/raw_objects.h"
#include "pdf-core/syntax/raw_page_tree.h"
#include "pdf-core/syntax/raw_xref.h"
#include "pdf-core/save/written_streams.h"

namespace quorvan::core {
namespace {

using namespace raw;
using std::size_t;
using std::string_view;

// The node's dictionary with its kids and count as they are now; the kids kept as the node names them,
// generation and all.
std::optional<std::string> rewritten_node(const Node& node, const Tree& t, const std::vector<bool>& leaf_kept,
                                          const std::unordered_map<std::uint32_t, size_t>& leaf_index) {
  auto kids = dict_value(node.dict, "/Kids");
  auto count = dict_value(node.dict, "/Count");
  auto items = kids ? array_items(*kids) : std::nullopt;
  if (!items || items->size() != node.kids.size() || !count || !is_integer(*count)) return std::nullopt;
  std::string list = "[";
  for (size_t i = 0; i < items->size(); ++i) {
    const std::uint32_t k = node.kids[i];
    if (auto leaf = leaf_index.find(k); leaf != leaf_index.end()) {
      if (!leaf_kept[leaf->second]) continue;
    } else if (t.nodes[t.node_of.at(k)].kept == 0) {
      continue;
    }
    append_token_text(list, (*items)[i]);
  }
  list.push_back(']');
  std::string number;
  append_number(number, node.kept);
  const EntryEdit edits[] = {{"/Kids", list}, {"/Count", number}};
  return with_entries(node.dict, edits);
}

}  // namespace

std::optional<std::string> copy_keeping_pages(string_view pdf, std::span<const std::uint32_t> keep_pages,
                                              size_t page_count, std::optional<string_view> page_labels) {
  auto xref = read_raw_xref(pdf);
  if (!xref) return std::nullopt;
  RawObjects src(pdf, std::move(*xref));
  return copy_keeping_pages(src, keep_pages, page_count, page_labels);
}

std::optional<std::string> copy_keeping_pages(RawObjects& src, std::span<const std::uint32_t> keep_pages,
                                              size_t page_count, std::optional<string_view> page_labels) {
  const string_view pdf = src.bytes();
  if (!version_has_object_streams(pdf) || keep_pages.empty() || src.xref().hybrid_or_encrypted) return std::nullopt;
  const string_view trailer = src.xref().trailer;
  auto found = catalog_pages(src);
  if (!found) return std::nullopt;
  const std::uint32_t root = found->catalog, pages = found->pages;
  std::vector<bool> keep(page_count, false);
  for (std::uint32_t k : keep_pages) {
    if (k >= page_count) return std::nullopt;
    keep[k] = true;
  }
  auto tree = read_tree(src, pages, keep);
  if (!tree || tree->leaves.size() != page_count) return std::nullopt;

  // By slot. Cut: the dropped pages, the nodes left without pages and the outline entries that go; reached
  // through nothing.
  enum : std::uint8_t { Unseen, Kept, Cut };
  std::vector<std::uint8_t> state(src.count(), Unseen);
  auto is_cut = [&](std::uint32_t n) {
    const size_t slot = src.slot(n);
    return slot != RawObjects::npos && state[slot] == Cut;
  };
  std::unordered_map<std::uint32_t, size_t> leaf_index;
  for (size_t i = 0; i < tree->leaves.size(); ++i) {
    leaf_index[tree->leaves[i]] = i;
    if (!keep[i]) state[src.slot(tree->leaves[i])] = Cut;
  }
  ChangedTexts changed;
  for (const Node& node : tree->nodes) {
    if (node.kept == 0) {
      state[src.slot(node.number)] = Cut;
    } else if (node.changed) {
      auto text = rewritten_node(node, *tree, keep, leaf_index);
      if (!text) return std::nullopt;
      changed.emplace(node.number, std::move(*text));
    }
  }
  std::vector<bool> is_object_stream(src.count(), false);
  bool any_in_stream = false;
  for (size_t i = 0; i < src.count(); ++i) {
    const XrefRow& r = src.row(i);
    if (r.type != 2 || r.field2 > kMaxObjects) continue;
    const size_t s = src.slot(static_cast<std::uint32_t>(r.field2));
    if (s != RawObjects::npos) is_object_stream[s] = any_in_stream = true;
  }
  // A file of loose objects is left to the PDFium road, whose packer gives it object streams.
  if (!any_in_stream) return std::nullopt;
  std::vector<std::uint32_t> kept_leaves;
  for (size_t i = 0; i < tree->leaves.size(); ++i)
    if (keep[i]) kept_leaves.push_back(tree->leaves[i]);
  auto gone = cut_destinations(src, root, kept_leaves, is_cut, changed);
  if (!gone) return std::nullopt;
  for (std::uint32_t n : *gone) state[src.slot(n)] = Cut;
  if (page_labels) {
    // Over what the cut made of the catalog, if anything; a tree the labels stood in before is reached no more.
    std::string_view catalog;
    std::optional<Located> o;
    if (auto c = changed.find(root); c != changed.end()) {
      catalog = c->second;
    } else {
      o = src.object(root);
      if (!o || o->stream) return std::nullopt;
      catalog = o->value;
    }
    const EntryEdit edit[] = {
        {"/PageLabels", page_labels->empty() ? std::nullopt : std::optional<string_view>(*page_labels)}};
    auto text = with_entries(catalog, edit);
    if (!text) return std::nullopt;
    changed.insert_or_assign(root, std::move(*text));
  }

  // Everything the trailer reaches, past no cut object. A stream's dictionary changes when it names a cut
  // object or states its length indirectly. What the copy does not write is a cut object or one the file
  // lacks.
  auto unwritten = [&](std::uint32_t n) {
    const size_t slot = src.slot(n);
    return slot == RawObjects::npos || state[slot] == Cut;
  };
  std::unordered_map<std::uint32_t, std::string> stream_dicts;
  std::vector<std::uint32_t> queue;
  auto reach = [&](std::uint32_t n) {
    const size_t slot = src.slot(n);
    if (slot == RawObjects::npos || state[slot] != Unseen) return;
    state[slot] = Kept;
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
    if (is_object_stream[src.slot(n)]) return std::nullopt;
    auto o = src.object(n);
    if (!o) return std::nullopt;
    auto c = changed.find(n);
    std::optional<std::string> made;
    if (o->stream && !states_length(o->value, o->data.size())) {
      made = with_length(o->value, o->data.size());
      if (!made) return std::nullopt;
    }
    const string_view text = c != changed.end() ? string_view(c->second) : made ? string_view(*made) : o->value;
    bool points_away = false;
    auto follow = [&](std::uint32_t k) {
      if (unwritten(k)) points_away = true;
      reach(k);
    };
    if (!for_each_reference(text, follow)) return std::nullopt;
    if (points_away) {
      // A link or a structure element leading to a dropped page, or anything naming an object the file
      // lacks: it now leads nowhere instead of to whatever a reader makes of a missing object.
      made = with_references_nulled(text, unwritten);
      if (!made) return std::nullopt;
    }
    if (o->stream && made) {
      stream_dicts.emplace(n, std::move(*made));
    } else if (made) {
      changed.insert_or_assign(n, std::move(*made));
    } else if (c == changed.end()) {
      const XrefRow& r = *src.row_of(n);
      if (r.type == 1)
        at_offset.push_back(n);
      else
        in_stream[static_cast<std::uint32_t>(r.field2)].push_back(n);
    }
  }

  NumberedRows rows;
  rows.reserve(src.count());
  std::string out;
  out.reserve(pdf.size());
  base::advise_huge_pages(out.data(), out.capacity());
  out.append(pdf.substr(0, 8)).append("\n%\xE2\xE3\xCF\xD3\n");
  auto offset_of = [&](std::uint32_t n) { return src.row_of(n)->field2; };
  std::sort(at_offset.begin(), at_offset.end(),
            [&](std::uint32_t a, std::uint32_t b) { return offset_of(a) < offset_of(b); });
  // An object at an offset as it is; a stream whose length it does not state directly anew.
  auto copy_at_offset = [&](std::uint32_t n) -> bool {
    auto o = src.object(n);
    if (!o) return false;
    const std::uint32_t gen = src.generation(n);
    rows.emplace_back(n, XrefRow{1, out.size(), gen});
    if (o->stream && !states_length(o->value, o->data.size())) {
      auto dict = with_length(o->value, o->data.size());
      if (!dict) return false;
      append_object(out, n, gen, *dict, o->data);
      return true;
    }
    out.append(pdf.substr(o->start, o->end - o->start)).push_back('\n');
    return true;
  };
  for (std::uint32_t n : at_offset) {
    if (!copy_at_offset(n)) return std::nullopt;
  }
  for (auto& [n, text] : changed) {
    // Texts set for objects the walk did not reach (an entry of a dropped part of the outline) stay out.
    const size_t slot = src.slot(n);
    if (slot == RawObjects::npos || state[slot] != Kept) continue;
    const std::uint32_t gen = src.generation(n);
    rows.emplace_back(n, XrefRow{1, out.size(), gen});
    append_object(out, n, gen, text);
  }
  for (auto& [n, dict] : stream_dicts) {
    auto o = src.object(n);
    if (!o) return std::nullopt;
    const std::uint32_t gen = src.generation(n);
    rows.emplace_back(n, XrefRow{1, out.size(), gen});
    append_object(out, n, gen, dict, o->data);
  }
  for (auto& [s, objects] : in_stream) {
    const ObjectStream* stream = src.stream(s);
    if (!stream) return std::nullopt;
    bool whole = objects.size() == stream->entries.size();
    for (std::uint32_t n : objects) whole = whole && src.row_of(n)->field2 == s;
    if (whole) {
      // Every object it holds is kept as it is: the stream goes over unopened.
      if (!copy_at_offset(s)) return std::nullopt;
      for (std::uint32_t n : objects) rows.emplace_back(n, *src.row_of(n));
      continue;
    }
    // It held a dropped or rewritten object: packed again with what it keeps.
    std::sort(objects.begin(), objects.end(),
              [&](std::uint32_t a, std::uint32_t b) { return src.row_of(a)->field3 < src.row_of(b)->field3; });
    std::vector<std::pair<std::uint32_t, string_view>> texts;
    for (size_t k = 0; k < objects.size(); ++k) {
      auto o = src.object(objects[k]);
      if (!o) return std::nullopt;
      texts.emplace_back(objects[k], o->value);
      rows.emplace_back(objects[k], XrefRow{2, s, static_cast<std::uint32_t>(k)});
    }
    rows.emplace_back(s, XrefRow{1, out.size(), 0});
    if (!append_object_stream(out, s, texts)) return std::nullopt;
  }
  std::string entries;
  for (const char* key : {"/Root", "/Info", "/ID"}) {
    if (auto v = dict_value(trailer, key)) {
      append_token_text(entries, key);
      append_token_text(entries, *v);
    }
  }
  if (!append_xref_stream(out, std::move(rows), entries)) return std::nullopt;
  return out;
}

}  // namespace quorvan::core
