#include "pdf-core/save/merged_catalog.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "pdf-core/save/catalog_entries.h"
#include "pdf-core/syntax/raw_page_tree.h"
#include "pdf-core/syntax/raw_pdf.h"

namespace quorvan::core::merge {
namespace {

using std::size_t;
using std::string_view;

// Name trees are a few levels deep, as page trees are.
constexpr size_t kMaxNameTreeNodes = 1u << 20;

// The catalog entry `key` of part `k`, resolved; none when absent or not a dictionary.
std::optional<string_view> catalog_dict(Merge& m, size_t k, string_view key) {
  auto v = raw::dict_value(m.parts[k].catalog, key);
  if (!v) return std::nullopt;
  auto d = m.resolved(k, *v);
  if (!d || !d->starts_with("<<")) return std::nullopt;
  return d;
}

// One outline holding every part's top-level entries: the entries at the joins get /Prev and /Next, every
// top-level entry the new root as /Parent.
std::optional<std::string> joined_outlines(Merge& m) {
  struct Top {
    size_t part;
    std::vector<std::uint32_t> items;
  };
  std::vector<Top> tops;
  long long count = 0;
  for (size_t k = 0; k < m.parts.size(); ++k) {
    auto root = catalog_dict(m, k, "/Outlines");
    if (!root) continue;
    auto first_v = raw::dict_value(*root, "/First");
    auto last_v = raw::dict_value(*root, "/Last");
    if (!first_v) continue;
    auto first = raw::reference_in(*first_v);
    auto last = last_v ? raw::reference_in(*last_v) : std::nullopt;
    if (!first || !last) return std::nullopt;
    Top top{k, {}};
    std::set<std::uint32_t> seen;
    for (std::uint32_t n = *first;;) {
      auto item = m.parts[k].objects.object(n);
      if (!item || item->stream || !item->value.starts_with("<<") || !seen.insert(n).second) return std::nullopt;
      top.items.push_back(n);
      if (n == *last) break;
      auto next_v = raw::dict_value(item->value, "/Next");
      auto next = next_v ? raw::reference_in(*next_v) : std::nullopt;
      if (!next) return std::nullopt;
      n = *next;
    }
    long long own = static_cast<long long>(top.items.size());
    if (auto c = raw::dict_value(*root, "/Count")) {
      size_t p = 0;
      auto v = raw::number_at<long long>(*c, p);
      if (!v || p != c->size()) return std::nullopt;
      own = std::max(*v, 0LL);
    }
    // /Count is a 32-bit number: each part's and the sum are held to it.
    count += std::min<long long>(own, INT_MAX);
    tops.push_back(std::move(top));
  }
  if (tops.empty()) return std::string();
  auto root = m.number();
  if (!root) return std::nullopt;
  auto merged = [&](const Top& t, std::uint32_t n) { return m.ref_to(t.part, n); };
  for (size_t t = 0; t < tops.size(); ++t) {
    Part& part = m.parts[tops[t].part];
    for (std::uint32_t n : tops[t].items) {
      part.edits[n].emplace_back("/Parent", Merge::ref(*root));
      part.starts.push_back(n);
    }
    if (t > 0) {
      part.edits[tops[t].items.front()].emplace_back("/Prev", merged(tops[t - 1], tops[t - 1].items.back()));
      m.parts[tops[t - 1].part].edits[tops[t - 1].items.back()].emplace_back("/Next",
                                                                             merged(tops[t], tops[t].items.front()));
    }
  }
  std::string text = "<< /Type /Outlines /First " + merged(tops.front(), tops.front().items.front()) + " /Last " +
                     merged(tops.back(), tops.back().items.back()) + " /Count ";
  raw::append_number(text, static_cast<std::uint64_t>(std::min<long long>(count, INT_MAX)));
  text.append(" >>");
  m.made.emplace_back(*root, std::move(text));
  return "/Outlines " + Merge::ref(*root);
}

struct Named {
  std::string key;
  string_view key_text, value;
  size_t part;
};

// The names and values of part `k`'s name tree at `root` (a dictionary), in the tree's order, a repeated name
// each time.
bool read_name_tree(Merge& m, size_t k, string_view root, std::vector<Named>& out) {
  std::set<std::uint32_t> seen;
  std::vector<std::pair<string_view, size_t>> stack{{root, 0}};
  size_t nodes = 0;
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (++nodes > kMaxNameTreeNodes || depth > raw::kMaxTreeDepth) return false;
    if (auto names_v = raw::dict_value(node, "/Names")) {
      auto names = m.resolved(k, *names_v);
      auto items = names ? raw::array_items(*names) : std::nullopt;
      if (!items || items->size() % 2 != 0) return false;
      for (size_t i = 0; i < items->size(); i += 2) {
        auto key = raw::string_bytes((*items)[i]);
        if (!key) return false;
        out.push_back({std::move(*key), (*items)[i], (*items)[i + 1], k});
      }
    }
    if (auto kids_v = raw::dict_value(node, "/Kids")) {
      auto kids = m.resolved(k, *kids_v);
      auto items = kids ? raw::array_items(*kids) : std::nullopt;
      if (!items) return false;
      // Kept in order: the stack takes the last kid first.
      for (auto it = items->rbegin(); it != items->rend(); ++it) {
        auto n = raw::reference_in(*it);
        if (!n || !seen.insert(*n).second) return false;
        auto kid = m.parts[k].objects.object(*n);
        if (!kid || kid->stream || !kid->value.starts_with("<<")) return false;
        stack.emplace_back(kid->value, depth + 1);
      }
    }
  }
  return true;
}

// The destination array a name tree value of part `k` stands for (itself, or a dictionary's /D), carried.
std::optional<std::string> explicit_target(Merge& m, size_t k, string_view value) {
  auto v = m.resolved(k, value);
  if (v && v->starts_with("<<")) {
    auto d = raw::dict_value(*v, "/D");
    v = d ? m.resolved(k, *d) : std::nullopt;
  }
  if (!v || !v->starts_with("[")) return std::nullopt;
  return m.carried(k, *v);
}

// One flat name tree node of every part's /Names /Dests, sorted by the names' bytes.
std::optional<std::string> joined_named_dests(Merge& m) {
  std::vector<Named> all;
  bool any = false;
  for (size_t k = 0; k < m.parts.size(); ++k) {
    auto names = catalog_dict(m, k, "/Names");
    auto dests_v = names ? raw::dict_value(*names, "/Dests") : std::nullopt;
    if (!dests_v) continue;
    auto dests = m.resolved(k, *dests_v);
    if (!dests || !dests->starts_with("<<") || !read_name_tree(m, k, *dests, all)) return std::nullopt;
    any = true;
  }
  if (!any) return std::string();
  // Sorted with each name's entries in the order of the parts, and of their trees within a part.
  std::stable_sort(all.begin(), all.end(), [](const Named& a, const Named& b) { return a.key < b.key; });
  size_t room = 32;
  for (const Named& n : all) room += n.key_text.size() + n.value.size() + 2;
  std::string text = "<< /Names [";
  text.reserve(room);
  for (size_t i = 0; i < all.size(); ++i) {
    // A name its own part repeats: the first stands.
    if (i > 0 && all[i].key == all[i - 1].key && all[i].part == all[i - 1].part) continue;
    // A name an earlier document defines: this document's links and entries lead to its own target
    // instead, as on PDFium's road.
    if (i > 0 && all[i].key == all[i - 1].key) {
      auto target = explicit_target(m, all[i].part, all[i].value);
      if (!target) return std::nullopt;
      m.parts[all[i].part].named_targets.emplace(all[i].key, std::move(*target));
      continue;
    }
    auto value = m.carried(all[i].part, all[i].value);
    if (!value) return std::nullopt;
    text.append(all[i].key_text).push_back(' ');
    text.append(*value).push_back('\n');
  }
  text.append("] >>");
  auto n = m.add(std::move(text));
  if (!n) return std::nullopt;
  return "/Names << /Dests " + Merge::ref(*n) + " >>";
}

// One /Dests dictionary of every part's.
std::optional<std::string> joined_old_dests(Merge& m) {
  std::set<string_view> keys;
  std::string text;
  bool whole = true, any = false;
  for (size_t k = 0; k < m.parts.size() && whole; ++k) {
    auto dests = catalog_dict(m, k, "/Dests");
    if (!dests) continue;
    std::set<string_view> own;
    const bool read = raw::for_each_entry(*dests, [&](string_view key, string_view value) {
      if (!own.insert(key).second) return;
      if (!keys.insert(key).second) whole = false;
      auto v = m.carried(k, value);
      if (!v) whole = false;
      if (!whole) return;
      text.append(key).push_back(' ');
      text.append(*v).push_back('\n');
    });
    if (!read) return std::nullopt;
    any = true;
  }
  if (!whole) return std::nullopt;
  if (!any) return std::string();
  auto n = m.add("<< " + text + ">>");
  if (!n) return std::nullopt;
  return "/Dests " + Merge::ref(*n);
}

// One form: every part's fields, each kind of resource with the first part's name winning, the other
// entries of the first part with a form. /CO and /XFA name what only their own document holds.
std::optional<std::string> joined_form(Merge& m) {
  std::string fields;
  std::vector<std::pair<string_view, std::string>> entries;
  std::set<string_view> entry_keys;
  struct Kind {
    std::optional<std::string> whole;  // a value that is no dictionary
    std::vector<std::pair<string_view, std::string>> names;
    std::set<string_view> taken;
  };
  std::map<std::string, Kind> resources;
  bool any = false, ok = true;
  for (size_t k = 0; k < m.parts.size(); ++k) {
    auto form = catalog_dict(m, k, "/AcroForm");
    if (!form) continue;
    const bool first = !any;
    any = true;
    const bool read = raw::for_each_entry(*form, [&](string_view key, string_view value) {
      if (!ok) return;
      if (key == "/Fields") {
        auto list = m.resolved(k, value);
        auto items = list ? raw::array_items(*list) : std::nullopt;
        if (!items) {
          ok = false;
          return;
        }
        for (string_view f : *items) {
          auto v = m.carried(k, f);
          if (!v)
            ok = false;
          else
            fields.append(*v).push_back(' ');
        }
      } else if (key == "/DR") {
        auto dr = m.resolved(k, value);
        ok = dr && raw::for_each_entry(*dr, [&](string_view kind_key, string_view kind_value) {
               Kind& kind = resources[std::string(kind_key)];
               auto group = m.resolved(k, kind_value);
               if (!group || !group->starts_with("<<")) {
                 if (kind.whole || !kind.names.empty()) return;
                 kind.whole = m.carried(k, kind_value);
                 ok = ok && kind.whole;
                 return;
               }
               if (kind.whole) return;
               raw::for_each_entry(*group, [&](string_view name, string_view v) {
                 if (!kind.taken.insert(name).second) return;
                 auto carried = m.carried(k, v);
                 if (!carried)
                   ok = false;
                 else
                   kind.names.emplace_back(name, std::move(*carried));
               });
             });
      } else if (first && key != "/CO" && key != "/XFA" && entry_keys.insert(key).second) {
        auto v = m.carried(k, value);
        if (!v)
          ok = false;
        else
          entries.emplace_back(key, std::move(*v));
      }
    });
    if (!read || !ok) return std::nullopt;
  }
  if (!any) return std::string();
  std::string text = "<< /Fields [" + fields + "]";
  if (!resources.empty()) {
    text.append(" /DR <<");
    for (const auto& [kind_key, kind] : resources) {
      text.append(" ").append(kind_key).append(" ");
      if (kind.whole) {
        text.append(*kind.whole);
        continue;
      }
      text.append("<<");
      for (const auto& [name, v] : kind.names) text.append(" ").append(name).append(" ").append(v);
      text.append(" >>");
    }
    text.append(" >>");
  }
  for (const auto& [key, v] : entries) text.append(" ").append(key).append(" ").append(v);
  text.append(" >>");
  auto n = m.add(std::move(text));
  if (!n) return std::nullopt;
  return "/AcroForm " + Merge::ref(*n);
}

// One /PageLabels numbering every part's pages as the part did: its ranges moved on by the pages before
// it, a part without labels numbered from 1. None for a tree of more than one node.
std::optional<std::string> joined_page_labels(Merge& m) {
  bool any = false;
  for (const Part& part : m.parts) any = any || raw::dict_value(part.catalog, "/PageLabels");
  if (!any) return std::string();
  std::string nums;
  std::uint64_t at = 0;
  auto range = [&](std::uint64_t page, string_view label) {
    nums.push_back(' ');
    raw::append_number(nums, page);
    nums.append(" ").append(label);
  };
  for (size_t k = 0; k < m.parts.size(); ++k) {
    auto labels = catalog_dict(m, k, "/PageLabels");
    if (!labels && raw::dict_value(m.parts[k].catalog, "/PageLabels")) return std::nullopt;
    auto list = labels ? raw::dict_value(*labels, "/Nums") : std::nullopt;
    if (labels && (!list || raw::dict_value(*labels, "/Kids"))) return std::nullopt;
    auto resolved = list ? m.resolved(k, *list) : std::nullopt;
    auto items = resolved ? raw::array_items(*resolved) : std::optional<std::vector<string_view>>();
    if (list && (!items || items->size() % 2 != 0)) return std::nullopt;
    if (!items || items->empty() || (*items)[0] != "0") range(at, "<< /S /D >>");
    for (size_t i = 0; items && i < items->size(); i += 2) {
      size_t p = 0;
      auto n = raw::number_at<std::uint64_t>((*items)[i], p);
      auto label = m.carried(k, (*items)[i + 1]);
      if (!n || p != (*items)[i].size() || *n >= m.parts[k].pages || !label) return std::nullopt;
      range(at + *n, *label);
    }
    at += m.parts[k].pages;
  }
  return "/PageLabels << /Nums [" + nums + " ] >>";
}

// The entries the first part holding each gives (catalog_entries.h): the language, the metadata, the
// viewer's settings.
std::optional<std::string> joined_first_entries(Merge& m) {
  std::set<std::string> taken;
  std::string out;
  bool ok = true;
  for (size_t k = 0; k < m.parts.size() && ok; ++k) {
    const bool read = raw::for_each_entry(m.parts[k].catalog, [&](string_view key, string_view value) {
      if (!ok || entry_carry(key) != EntryCarry::FirstSource || !taken.emplace(key).second) return;
      auto v = m.carried(k, value);
      if (!v) {
        ok = false;
        return;
      }
      if (!out.empty()) out.push_back(' ');
      out.append(key).append(" ").append(*v);
    });
    ok = ok && read;
  }
  if (!ok) return std::nullopt;
  return out;
}

// Whether every entry of every part's catalog, and of its /Names, is one this merge carries (catalog_entries.h).
bool carries_every_entry(Merge& m) {
  for (size_t k = 0; k < m.parts.size(); ++k) {
    bool ok = true;
    if (!raw::for_each_entry(m.parts[k].catalog,
                             [&](string_view key, string_view) { ok = ok && byte_merge_carries(key); }))
      return false;
    auto names = catalog_dict(m, k, "/Names");
    if (!ok || (raw::dict_value(m.parts[k].catalog, "/Names") && !names)) return false;
    if (names && !raw::for_each_entry(*names, [&](string_view key, string_view) { ok = ok && key == "/Dests"; }))
      return false;
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> with_named_targets(string_view text, const std::map<std::string, std::string>& targets) {
  raw::Splice out(text);
  size_t p = 0;
  string_view t, key;
  bool remote = false, replaced = false;
  for (;;) {
    const raw::Token kind = raw::next_token(text, p, t);
    if (kind == raw::Token::End) break;
    if (kind == raw::Token::Error) return std::nullopt;
    if (t == "/GoToR" || t == "/GoToE") remote = true;
    const bool is_string = t.starts_with("(") || (t.starts_with("<") && !t.starts_with("<<"));
    if (is_string && (key == "/Dest" || key == "/D")) {
      auto name = raw::string_bytes(t);
      if (auto it = name ? targets.find(*name) : targets.end(); it != targets.end()) {
        const size_t at = static_cast<size_t>(t.data() - text.data());
        out.replace(at, at + t.size(), it->second);
        replaced = true;
      }
    }
    key = t;
  }
  // A name another file defines is not ours to change.
  if (replaced && remote) return std::nullopt;
  return std::move(out).finish();
}

std::optional<std::string> joined_catalog_entries(Merge& m) {
  if (!carries_every_entry(m)) return std::nullopt;
  std::string out;
  for (auto join :
       {joined_outlines, joined_named_dests, joined_old_dests, joined_form, joined_page_labels, joined_first_entries}) {
    auto entry = join(m);
    if (!entry) return std::nullopt;
    if (!entry->empty()) out.append(" ").append(*entry);
  }
  return out;
}

}  // namespace quorvan::core::merge
