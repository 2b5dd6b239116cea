#include "pdf-core/save/kept_destinations.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "pdf-core/syntax/raw_page_tree.h"
#include "pdf-core/syntax/raw_pdf.h"

namespace quorvan::core::raw {
namespace {

using std::size_t;
using std::string_view;

// A value the pass may rewrite: object `holder` itself, or the direct value at `path` (keys of nested direct
// dictionaries) inside it.
struct Spot {
  std::uint32_t holder = 0;
  std::vector<std::string> path;
};

// `text` with the value at `path` set to `value`; none when a dictionary on the way is missing.
std::optional<std::string> with_value_at(string_view text, std::span<const std::string> path, string_view value) {
  if (path.size() == 1) return with_entry(text, path.front(), value);
  auto inner = dict_value(text, path.front());
  if (!inner) return std::nullopt;
  auto changed = with_value_at(*inner, path.subspan(1), value);
  if (!changed) return std::nullopt;
  return with_entry(text, path.front(), *changed);
}

// An entry change: `key` set to the text, or taken out.
using Edit = std::pair<std::string, std::optional<std::string>>;

class Destinations {
 public:
  Destinations(RawObjects& src, std::uint32_t catalog, const std::function<bool(std::uint32_t)>& dropped_page,
               ChangedTexts& changed)
      : src_(src), catalog_(catalog), dropped_page_(dropped_page), changed_(changed) {}

  bool prune_names();
  bool prune_old_dests();
  bool prune_links(std::span<const std::uint32_t> pages);
  std::optional<std::vector<std::uint32_t>> prune_outline();

 private:
  // What the copy writes of object `n`; none for a stream or a missing object.
  std::optional<string_view> text_of(std::uint32_t n) {
    if (auto c = changed_.find(n); c != changed_.end()) return string_view(c->second);
    auto o = src_.object(n);
    if (!o || o->stream) return std::nullopt;
    return o->value;
  }
  std::optional<string_view> at(const Spot& s) {
    auto v = text_of(s.holder);
    for (const std::string& key : s.path) {
      if (!v) break;
      v = dict_value(*v, key);
    }
    return v;
  }
  bool set(const Spot& s, const std::string& value) {
    if (s.path.empty()) {
      changed_[s.holder] = value;
      return true;
    }
    auto holder = text_of(s.holder);
    auto made = holder ? with_value_at(*holder, s.path, value) : std::nullopt;
    if (!made) return false;
    changed_[s.holder] = std::move(*made);
    return true;
  }
  // Where the value of `key` in the dictionary at `parent` stands; none when it has none.
  std::optional<Spot> spot_of(const Spot& parent, string_view key) {
    auto dict = at(parent);
    auto v = dict ? dict_value(*dict, key) : std::nullopt;
    if (!v) return std::nullopt;
    if (auto ref = reference_in(*v)) return Spot{*ref, {}};
    Spot inside = parent;
    inside.path.emplace_back(key);
    return inside;
  }
  std::optional<string_view> resolved(string_view v) {
    if (auto ref = reference_in(v)) return text_of(*ref);
    return v;
  }
  std::string reference(std::uint32_t n) const {
    std::string r;
    append_number(r, n);
    r.push_back(' ');
    append_number(r, src_.generation(n));
    r.append(" R");
    return r;
  }

  // Whether a destination (an array, a name that names one, or a dictionary holding one as /D) leads to a
  // dropped page or to a name taken away.
  bool leads_to_dropped(string_view dest) {
    auto v = resolved(dest);
    if (v && v->starts_with("<<")) {
      auto d = dict_value(*v, "/D");
      v = d ? resolved(*d) : std::nullopt;
    }
    if (!v) return false;
    if (v->starts_with("[")) {
      // The page comes first: the rest of the array is not read.
      const size_t at = skip_space(*v, 1);
      auto end = skip_value(*v, at);
      auto page = end ? reference_in(v->substr(at, *end - at)) : std::nullopt;
      return page && dropped_page_(*page);
    }
    if (v->starts_with("/")) return gone_names_.contains(*v);
    // Most links lead by name: while none is taken away, no name's bytes are read.
    if (gone_strings_.empty()) return false;
    auto name = string_bytes(*v);
    return name && gone_strings_.contains(*name);
  }
  // The key of an outline entry's text that leads to a dropped page: /Dest, or /A for a go-to action.
  std::optional<string_view> dropped_target_key(string_view entry, bool links_only = false) {
    // One walk over the entries: an annotation list holds thousands.
    std::optional<string_view> subtype, dest, action_v;
    for_each_entry(entry, [&](string_view key, string_view value) {
      if (key == "/Subtype")
        subtype = value;
      else if (key == "/Dest")
        dest = value;
      else if (key == "/A")
        action_v = value;
    });
    if (links_only && subtype != "/Link") return std::nullopt;
    if (dest) return leads_to_dropped(*dest) ? std::optional<string_view>("/Dest") : std::nullopt;
    auto action = action_v ? resolved(*action_v) : std::nullopt;
    if (!action || dict_value(*action, "/S") != "/GoTo") return std::nullopt;
    auto d = dict_value(*action, "/D");
    return d && leads_to_dropped(*d) ? std::optional<string_view>("/A") : std::nullopt;
  }
  // Object `n`'s text with `edits` made where they change it; false when it cannot be read.
  bool edit(const Spot& s, const std::vector<Edit>& edits);

  RawObjects& src_;
  std::uint32_t catalog_;
  const std::function<bool(std::uint32_t)>& dropped_page_;
  ChangedTexts& changed_;
  std::set<std::string, std::less<>> gone_strings_;  // names of the name tree taken away, as bytes
  std::set<std::string, std::less<>> gone_names_;    // keys of the catalog's /Dests taken away, as written
};

bool Destinations::edit(const Spot& s, const std::vector<Edit>& edits) {
  auto text = at(s);
  if (!text) return false;
  std::vector<EntryEdit> needed;
  for (const auto& [key, value] : edits) {
    auto now = dict_value(*text, key);
    if (!value && !now) continue;
    if (value && now) {
      auto a = reference_in(*now), b = reference_in(*value);
      if (a ? b == a : trimmed(*now) == *value) continue;
    }
    needed.push_back({key, value ? std::optional<string_view>(*value) : std::nullopt});
  }
  if (needed.empty()) return true;
  auto made = with_entries(*text, needed);
  return made && set(s, *made);
}

bool Destinations::prune_names() {
  auto names = spot_of(Spot{catalog_, {}}, "/Names");
  auto dests = names ? spot_of(*names, "/Dests") : std::nullopt;
  if (!dests) return true;
  // The names left in, looked up among the few taken away once all are known: a set of the thousands of names
  // a manual defines cost more than the rest of the pruning (a deque: they are not moved as it grows).
  std::deque<std::string> kept;
  std::vector<bool> seen(src_.count(), false);
  std::vector<std::pair<Spot, size_t>> stack{{*dests, 0}};
  for (size_t nodes = 0; !stack.empty(); ++nodes) {
    auto [node, depth] = std::move(stack.back());
    stack.pop_back();
    if (nodes > src_.count() || depth > kMaxTreeDepth) return false;
    auto text = at(node);
    if (!text || !text->starts_with("<<")) return false;
    if (auto kids_v = dict_value(*text, "/Kids")) {
      auto kids = resolved(*kids_v);
      auto items = kids ? array_items(*kids) : std::nullopt;
      if (!items) return false;
      for (string_view kid : *items) {
        auto n = reference_in(kid);
        const size_t slot = n ? src_.slot(*n) : RawObjects::npos;
        if (slot == RawObjects::npos || seen[slot]) return false;
        seen[slot] = true;
        stack.push_back({Spot{*n, {}}, depth + 1});
      }
    }
    auto names_v = dict_value(*text, "/Names");
    if (!names_v) continue;
    Spot list{node.holder, node.path};
    if (auto ref = reference_in(*names_v)) {
      list = Spot{*ref, {}};
    } else {
      list.path.emplace_back("/Names");
    }
    auto array = at(list);
    auto items = array ? array_items(*array) : std::nullopt;
    if (!items || items->size() % 2 != 0) return false;
    std::string left = "[";
    bool cut = false;
    for (size_t i = 0; i < items->size(); i += 2) {
      auto name = string_bytes((*items)[i]);
      if (!name) return false;
      if (leads_to_dropped((*items)[i + 1])) {
        cut = true;
        gone_strings_.insert(std::move(*name));
        continue;
      }
      kept.push_back(std::move(*name));
      append_token_text(left, (*items)[i]);
      append_token_text(left, (*items)[i + 1]);
    }
    left.push_back(']');
    if (cut && !set(list, left)) return false;
  }
  // A name listed twice, once to a kept page, still leads there.
  if (!gone_strings_.empty()) {
    for (const std::string& name : kept) gone_strings_.erase(name);
  }
  return true;
}

bool Destinations::prune_old_dests() {
  auto dests = spot_of(Spot{catalog_, {}}, "/Dests");
  if (!dests) return true;
  auto text = at(*dests);
  if (!text || !text->starts_with("<<")) return false;
  std::vector<Edit> gone;
  const bool read = for_each_entry(*text, [&](string_view key, string_view value) {
    if (leads_to_dropped(value)) gone.emplace_back(std::string(key), std::nullopt);
  });
  if (!read) return false;
  for (const auto& [key, value] : gone) gone_names_.insert(key);
  return edit(*dests, gone);
}

bool Destinations::prune_links(std::span<const std::uint32_t> pages) {
  for (std::uint32_t page : pages) {
    auto text = text_of(page);
    auto annots = text ? dict_value(*text, "/Annots") : std::nullopt;
    auto list = annots ? resolved(*annots) : std::nullopt;
    auto items = list ? array_items(*list) : std::nullopt;
    if (!items) continue;
    // A link set in the list itself leads nowhere as the copy writes it, its destination null.
    std::vector<std::pair<std::uint32_t, string_view>> links;  // the link, its key to take out
    for (string_view item : *items) {
      auto n = reference_in(item);
      auto annot = n ? text_of(*n) : std::nullopt;
      if (auto key = annot ? dropped_target_key(*annot, true) : std::nullopt) links.emplace_back(*n, *key);
    }
    for (const auto& [n, key] : links) {
      if (!edit(Spot{n, {}}, {Edit(std::string(key), std::nullopt)})) return false;
    }
  }
  return true;
}

std::optional<std::vector<std::uint32_t>> Destinations::prune_outline() {
  std::vector<std::uint32_t> dropped;
  auto root = spot_of(Spot{catalog_, {}}, "/Outlines");
  auto root_text = root ? at(*root) : std::nullopt;
  if (!root_text || !root_text->starts_with("<<")) return dropped;
  struct Item {
    std::uint32_t number;
    long parent;  // index of the parent entry; -1 under the root
    std::vector<size_t> kids;
    std::optional<string_view> target;  // the key leading to a dropped page
    std::optional<long long> count;
    bool kept = false;
    std::uint64_t shown = 0;  // entries shown below it when it is open
  };
  auto first_of = [](string_view text) {
    auto v = dict_value(text, "/First");
    return v ? reference_in(*v) : std::nullopt;
  };
  std::vector<Item> items;
  std::vector<size_t> top;
  std::vector<bool> seen(src_.count(), false);
  std::vector<std::pair<long, std::uint32_t>> chains;
  if (auto f = first_of(*root_text)) chains.emplace_back(-1, *f);
  // Each entry is read before the entries below it: read backwards, the list meets kids before parents.
  while (!chains.empty()) {
    const auto [parent, first] = chains.back();
    chains.pop_back();
    for (std::optional<std::uint32_t> n = first; n;) {
      const size_t slot = src_.slot(*n);
      if (slot == RawObjects::npos) break;  // a link to nothing ends the list, as readers take it
      if (seen[slot]) return std::nullopt;
      seen[slot] = true;
      auto text = text_of(*n);
      if (!text || !text->starts_with("<<")) return std::nullopt;
      Item item{*n, parent, {}, dropped_target_key(*text), std::nullopt};
      if (auto c = dict_value(*text, "/Count")) {
        size_t p = 0;
        auto v = number_at<long long>(*c, p);
        if (v && p == c->size()) item.count = *v;
      }
      const size_t index = items.size();
      (parent < 0 ? top : items[static_cast<size_t>(parent)].kids).push_back(index);
      if (auto f = first_of(*text)) chains.emplace_back(static_cast<long>(index), *f);
      auto next = dict_value(*text, "/Next");
      n = next ? reference_in(*next) : std::nullopt;
      items.push_back(std::move(item));
    }
  }
  // What a list's parent shows of its kept entries: each, and what each open one shows. Bounded by the
  // entries read, far below the limit; clamped all the same, as /Count is a 32-bit number.
  auto shown_of = [&](const std::vector<size_t>& list) {
    std::uint64_t shown = 0;
    for (size_t k : list)
      if (items[k].kept) shown += 1 + (items[k].count.value_or(0) > 0 ? items[k].shown : 0);
    return std::min<std::uint64_t>(shown, INT_MAX);
  };
  bool changes = false;
  for (size_t i = items.size(); i-- > 0;) {
    Item& item = items[i];
    item.kept = !item.target;
    for (size_t k : item.kids) item.kept = item.kept || items[k].kept;
    item.shown = shown_of(item.kids);
    changes = changes || !item.kept || item.target;
  }
  if (!changes) return dropped;
  std::vector<std::vector<Edit>> edits(items.size());
  auto ref = [&](const std::vector<size_t>& list, size_t at) -> std::optional<std::string> {
    if (at >= list.size()) return std::nullopt;
    return reference(items[list[at]].number);
  };
  // The kept entries of a list linked again under `parent`; the count of what the parent shows of them.
  auto relink = [&](const std::vector<size_t>& list, std::vector<Edit>& parent) {
    std::vector<size_t> kept;
    for (size_t k : list)
      if (items[k].kept) kept.push_back(k);
    for (size_t j = 0; j < kept.size(); ++j) {
      edits[kept[j]].emplace_back("/Prev", j > 0 ? ref(kept, j - 1) : std::nullopt);
      edits[kept[j]].emplace_back("/Next", ref(kept, j + 1));
    }
    parent.emplace_back("/First", ref(kept, 0));
    parent.emplace_back("/Last", kept.empty() ? std::nullopt : ref(kept, kept.size() - 1));
    std::string count;
    if (!kept.empty()) append_number(count, shown_of(list));
    return count;  // empty when no entry is left
  };
  for (size_t i = 0; i < items.size(); ++i) {
    Item& item = items[i];
    if (!item.kept) {
      dropped.push_back(item.number);
      continue;
    }
    const std::string shown = relink(item.kids, edits[i]);
    if (item.count) {
      edits[i].emplace_back(
          "/Count", shown.empty() ? std::nullopt : std::optional<std::string>((*item.count < 0 ? "-" : "") + shown));
    }
    // A parent kept for its kids no longer leads to the dropped page.
    if (item.target) edits[i].emplace_back(std::string(*item.target), std::nullopt);
  }
  std::vector<Edit> root_edits;
  const bool root_counted = dict_value(*root_text, "/Count").has_value();
  const std::string root_shown = relink(top, root_edits);
  if (root_counted) root_edits.emplace_back("/Count", root_shown.empty() ? "0" : root_shown);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kept && !edit(Spot{items[i].number, {}}, edits[i])) return std::nullopt;
  }
  if (!edit(*root, root_edits)) return std::nullopt;
  return dropped;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> cut_destinations(RawObjects& src, std::uint32_t catalog,
                                                           std::span<const std::uint32_t> kept_pages,
                                                           const std::function<bool(std::uint32_t)>& dropped_page,
                                                           ChangedTexts& changed) {
  Destinations d(src, catalog, dropped_page, changed);
  // The names first: an outline entry or a link may lead to a page by name.
  if (!d.prune_names() || !d.prune_old_dests() || !d.prune_links(kept_pages)) return std::nullopt;
  return d.prune_outline();
}

}  // namespace quorvan::core::raw
