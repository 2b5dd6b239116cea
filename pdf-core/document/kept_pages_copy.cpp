#include "pdf-core/document/kept_pages_copy.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf-core/document/raw_pdf.h"
#include "pdf-core/document/raw_xref.h"
#include "pdf-core/document/rotation_scan.h"
#include "pdf-core/document/written_streams.h"
#include "pdf-core/pdf/syntax_chars.h"

namespace quorvan::core {
namespace {

using namespace raw;
using std::size_t;
using std::string_view;

// Page trees are a few levels deep; a deeper one is not worth the risk.
constexpr size_t kMaxTreeDepth = 64;

// Where one object's text lies: for a stream, its dictionary; for one at an offset, the bytes from "n g obj"
// to "endobj".
struct Located {
  string_view value;
  bool stream = false;
  size_t start = 0, end = 0;
};

struct ObjectStream {
  std::string data;
  std::vector<std::pair<std::uint32_t, size_t>> entries;  // number, start of its text in `data`
  size_t first = 0;
  string_view text(size_t index) const {
    const size_t from = first + entries[index].second;
    const size_t to = index + 1 < entries.size() ? first + entries[index + 1].second : data.size();
    return string_view(data).substr(from, to - from);
  }
};

string_view trimmed(string_view s) {
  const size_t a = skip_space(s, 0);
  size_t b = s.size();
  while (b > a && (pdf::is_pdf_space(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

class Source {
 public:
  Source(string_view pdf, RawXref xref) : pdf_(pdf), x_(std::move(xref)), budget_(inflate_budget(pdf.size())) {}

  const RawXref& xref() const { return x_; }
  size_t size() const { return x_.rows.size(); }
  bool missing(std::uint32_t n) const { return n >= x_.rows.size() || x_.rows[n].type == 0; }

  std::optional<Located> object(std::uint32_t n, bool length_of_stream = false) {
    if (missing(n)) return std::nullopt;
    const XrefRow& r = x_.rows[n];
    if (r.type == 2) {
      if (r.field2 > kMaxObjects) return std::nullopt;
      const ObjectStream* s = stream(static_cast<std::uint32_t>(r.field2));
      if (!s || r.field3 >= s->entries.size() || s->entries[r.field3].first != n) return std::nullopt;
      return Located{trimmed(s->text(r.field3)), false, 0, 0};
    }
    return at_offset(n, r, length_of_stream);
  }

  const ObjectStream* stream(std::uint32_t n) {
    if (auto it = streams_.find(n); it != streams_.end()) return it->second.get();
    auto made = read_stream(n);
    return streams_.emplace(n, std::move(made)).first->second.get();
  }

 private:
  std::optional<Located> at_offset(std::uint32_t n, const XrefRow& r, bool length_of_stream) {
    if (r.field2 >= pdf_.size()) return std::nullopt;
    size_t p = static_cast<size_t>(r.field2);
    auto number = number_at<std::uint64_t>(pdf_, p);
    auto gen = number_at<std::uint64_t>(pdf_, p);
    p = skip_space(pdf_, p);
    if (!number || !gen || *number != n || *gen != r.field3 || !pdf_.substr(p).starts_with("obj")) return std::nullopt;
    const size_t value_at = skip_space(pdf_, p + 3);
    auto value_end = skip_value(pdf_, value_at);
    if (!value_end) return std::nullopt;
    Located l{pdf_.substr(value_at, *value_end - value_at), false, static_cast<size_t>(r.field2), 0};
    size_t q = skip_space(pdf_, *value_end);
    if (pdf_.substr(q).starts_with("stream")) {
      if (length_of_stream || !l.value.starts_with("<<")) return std::nullopt;
      auto length = stream_length(l.value);
      if (!length) return std::nullopt;
      q += 6;
      if (q < pdf_.size() && pdf_[q] == '\r') ++q;
      if (q < pdf_.size() && pdf_[q] == '\n') ++q;
      if (*length > pdf_.size() - q) return std::nullopt;
      q = skip_space(pdf_, q + static_cast<size_t>(*length));
      if (!pdf_.substr(q).starts_with("endstream")) return std::nullopt;
      q = skip_space(pdf_, q + 9);
      l.stream = true;
    }
    if (!pdf_.substr(q).starts_with("endobj")) return std::nullopt;
    l.end = q + 6;
    return l;
  }

  std::optional<std::uint64_t> stream_length(string_view dict) {
    auto v = dict_value(dict, "/Length");
    if (!v) return std::nullopt;
    if (auto ref = reference_in(*v)) {
      auto o = object(*ref, true);
      if (!o) return std::nullopt;
      v = o->value;
    }
    size_t p = 0;
    auto n = number_at<std::uint64_t>(*v, p);
    if (!n || p != v->size()) return std::nullopt;
    return n;
  }

  // The object stream `n` inflated and its header read; null when it is not one this pass reads.
  std::unique_ptr<ObjectStream> read_stream(std::uint32_t n) {
    if (missing(n) || x_.rows[n].type != 1) return nullptr;
    auto l = at_offset(n, x_.rows[n], false);
    if (!l || !l->stream) return nullptr;
    const string_view dict = l->value;
    if (dict_value(dict, "/Type") != "/ObjStm" || dict_value(dict, "/Extends") || dict_value(dict, "/DecodeParms")) {
      return nullptr;
    }
    auto filter = dict_value(dict, "/Filter");
    if (filter != "/FlateDecode" && filter != "[/FlateDecode]") return nullptr;
    auto count = integer_value(dict, "/N");
    auto first = integer_value(dict, "/First");
    if (!count || !first || *count > kMaxObjects) return nullptr;
    // The data between the dictionary and "endstream", as at_offset found it.
    size_t d = skip_space(pdf_, static_cast<size_t>(dict.data() + dict.size() - pdf_.data())) + 6;
    if (d < pdf_.size() && pdf_[d] == '\r') ++d;
    if (d < pdf_.size() && pdf_[d] == '\n') ++d;
    auto length = stream_length(dict);
    if (!length || *length > pdf_.size() - d) return nullptr;
    auto inflated = inflate_zlib_capped(pdf_.substr(d, static_cast<size_t>(*length)),
                                        std::min(kMaxInflatedObjectStream, budget_));
    if (!inflated) return nullptr;
    budget_ -= inflated->size();
    auto s = std::make_unique<ObjectStream>();
    s->data = std::move(*inflated);
    s->first = static_cast<size_t>(*first);
    if (s->first > s->data.size()) return nullptr;
    const string_view head = string_view(s->data).substr(0, s->first);
    size_t h = 0;
    for (std::uint64_t i = 0; i < *count; ++i) {
      auto number = number_at<std::uint32_t>(head, h);
      auto offset = number_at<std::uint64_t>(head, h);
      if (!number || !offset || *offset > s->data.size() - s->first) return nullptr;
      if (!s->entries.empty() && *offset <= s->entries.back().second) return nullptr;
      s->entries.emplace_back(*number, static_cast<size_t>(*offset));
    }
    return s;
  }

  string_view pdf_;
  RawXref x_;
  size_t budget_;
  std::unordered_map<std::uint32_t, std::unique_ptr<ObjectStream>> streams_;
};

// One node of the page tree with its kids as written.
struct Node {
  std::uint32_t number = 0;
  string_view dict;
  std::vector<std::uint32_t> kids;
  size_t kept = 0;
  bool changed = false;
};

struct Tree {
  std::vector<Node> nodes;
  std::unordered_map<std::uint32_t, size_t> node_of;  // number -> index in nodes
  std::vector<std::uint32_t> leaves;
};

std::optional<std::vector<std::uint32_t>> kids_of(string_view dict) {
  auto kids = dict_value(dict, "/Kids");
  if (!kids || !kids->starts_with("[")) return std::nullopt;
  std::vector<std::uint32_t> out;
  size_t p = 1;
  const string_view inner = kids->substr(0, kids->size() - 1);
  for (;;) {
    p = skip_space(inner, p);
    if (p >= inner.size()) return out;
    auto end = skip_value(inner, p);
    if (!end) return std::nullopt;
    auto ref = reference_in(inner.substr(p, *end - p));
    if (!ref) return std::nullopt;
    out.push_back(*ref);
    p = *end;
  }
}

// The page tree from the catalog down, its leaves in order; none on a loop, a shared node, a kid that is no
// page or node, or a depth past the bound.
std::optional<Tree> read_tree(Source& src, std::uint32_t root, const std::vector<bool>& keep) {
  Tree t;
  std::vector<bool> seen(src.size(), false);
  struct Frame {
    size_t node;
    size_t next;
  };
  std::vector<Frame> stack;
  auto visit = [&](std::uint32_t n) -> std::optional<bool> {  // true: a node was pushed
    if (n >= seen.size() || seen[n]) return std::nullopt;
    seen[n] = true;
    auto o = src.object(n);
    if (!o || o->stream) return std::nullopt;
    const auto type = dict_value(o->value, "/Type");
    if (type == "/Pages") {
      auto kids = kids_of(o->value);
      if (!kids || stack.size() >= kMaxTreeDepth) return std::nullopt;
      t.node_of[n] = t.nodes.size();
      t.nodes.push_back({n, o->value, std::move(*kids), 0, false});
      stack.push_back({t.nodes.size() - 1, 0});
      return true;
    }
    if (type != "/Page" || stack.empty()) return std::nullopt;
    const size_t index = t.leaves.size();
    t.leaves.push_back(n);
    const bool kept = index < keep.size() && keep[index];
    for (const Frame& f : stack) {
      if (kept) ++t.nodes[f.node].kept;
      else t.nodes[f.node].changed = true;
    }
    return false;
  };
  if (!visit(root).value_or(false)) return std::nullopt;
  while (!stack.empty()) {
    Frame& f = stack.back();
    const Node& node = t.nodes[f.node];
    if (f.next == node.kids.size()) {
      stack.pop_back();
      continue;
    }
    const std::uint32_t kid = node.kids[f.next++];
    if (!visit(kid)) return std::nullopt;
  }
  return t;
}

// The node's dictionary with its kids and count as they are now.
std::optional<std::string> rewritten_node(const Node& node, const Tree& t, const std::vector<bool>& leaf_kept,
                                          const std::unordered_map<std::uint32_t, size_t>& leaf_index) {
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

std::optional<std::string> copy_keeping_pages(string_view pdf, std::span<const std::uint32_t> keep_pages,
                                              size_t page_count) {
  if (!version_has_object_streams(pdf) || keep_pages.empty()) return std::nullopt;
  auto xref = read_raw_xref(pdf);
  if (!xref || xref->hybrid_or_encrypted) return std::nullopt;
  Source src(pdf, std::move(*xref));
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
  if (!tree || tree->leaves.size() != page_count) return std::nullopt;

  // Cut: the dropped pages and the nodes left without pages; reached through nothing.
  enum : std::uint8_t { Unseen, Kept, Cut };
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
    if (r.type == 2 && r.field2 < is_object_stream.size()) is_object_stream[r.field2] = any_in_stream = true;
  }
  // A file of loose objects is left to the PDFium road, whose packer gives it object streams.
  if (!any_in_stream) return std::nullopt;

  // Everything the trailer reaches, past no cut object.
  std::vector<std::uint32_t> queue;
  auto reach = [&](std::uint32_t n) {
    if (src.missing(n) || state[n] != Unseen) return;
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
    if (is_object_stream[n]) return std::nullopt;
    string_view text;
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
    if (changed.contains(n)) continue;
    if (points_at_cut) {
      // An outline entry, a link or a named destination leading to a dropped page: it now leads nowhere
      // instead of to whatever a reader makes of a missing page.
      auto o = src.object(n);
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
  rows[0] = {0, 0, 65535};
  std::string out;
  out.reserve(pdf.size());
  out.append(pdf.substr(0, 8)).append("\n%\xE2\xE3\xCF\xD3\n");
  std::sort(at_offset.begin(), at_offset.end(),
            [&](std::uint32_t a, std::uint32_t b) { return src.xref().rows[a].field2 < src.xref().rows[b].field2; });
  auto copy_at_offset = [&](std::uint32_t n) -> bool {
    auto o = src.object(n);
    if (!o) return false;
    rows[n] = {1, out.size(), src.xref().rows[n].field3};
    out.append(pdf.substr(o->start, o->end - o->start)).push_back('\n');
    return true;
  };
  for (std::uint32_t n : at_offset) {
    if (!copy_at_offset(n)) return std::nullopt;
  }
  for (auto& [n, text] : changed) {
    const std::uint32_t gen = src.xref().rows[n].type == 1 ? src.xref().rows[n].field3 : 0;
    rows[n] = {1, out.size(), gen};
    append_number(out, n);
    out.push_back(' ');
    append_number(out, gen);
    out.append(" obj\n").append(text).append("\nendobj\n");
  }
  for (auto& [s, objects] : in_stream) {
    const ObjectStream* stream = src.stream(s);
    if (!stream) return std::nullopt;
    bool whole = objects.size() == stream->entries.size();
    for (std::uint32_t n : objects) whole = whole && src.xref().rows[n].field2 == s;
    if (whole) {
      // Every object it holds is kept as it is: the stream goes over unopened.
      if (!copy_at_offset(s)) return std::nullopt;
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
      rows[objects[k]] = {2, s, static_cast<std::uint32_t>(k)};
    }
    rows[s] = {1, out.size(), 0};
    if (!append_object_stream(out, s, texts)) return std::nullopt;
  }
  std::string entries;
  for (const char* key : {"/Root", "/Info", "/ID"}) {
    if (auto v = dict_value(trailer, key)) entries.append(key).append(" ").append(*v);
  }
  if (!append_xref_stream(out, rows, entries)) return std::nullopt;
  return out;
}

}  // namespace quorvan::core
