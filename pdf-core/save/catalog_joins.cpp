/*
 * Builds the joined catalog values from the sources' parts, taken in order: that order decides
 * which source wins a clash and how far structure keys move. Source values pass through their
 * part's copy before they enter a container made here, while the page labels come from label_of,
 * whose dictionaries joined_page_labels folds into ranges. Name trees, the ID tree and the parent
 * tree are first gathered in sorted maps, then written as single flat nodes.
 */
#include "pdf-core/save/catalog_joins.h"

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>

#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

namespace quorvan::core::joins {

namespace {

// A missing or non-integer /St counts as 1, the default a label range has.
long long start_of(Handle label) {
  Handle st = label.getKey("/St");
  return st.isInteger() ? st.getIntValue() : 1;
}

// Whether `next` goes on from `label`, the page before it: the same style and prefix, the next number.
bool continues(Handle label, Handle next) {
  // An absent entry unparses as null, so two labels that both lack /S or /P agree on it.
  if (label.getKey("/S").unparse() != next.getKey("/S").unparse()) return false;
  if (label.getKey("/P").unparse() != next.getKey("/P").unparse()) return false;
  // Without /S only the prefix shows, so the numbers don't matter. With it, decimal 4 then 5 goes
  // on, but 4 then 1 starts a new range.
  return !next.hasKey("/S") || start_of(next) == start_of(label) + 1;
}

// The items of an array (a lone value counts as one), each copied.
void append_copies(Handle to, Handle from, const Copy& copy) {
  if (from.isArray()) {
    for (Handle item : from.getArrayAsVector()) to.appendItem(copy(item));
  } else if (!from.isNull()) {
    to.appendItem(copy(from));
  }
}

// `dict`'s entry `key` as an array of its own, made so when it is absent or not one.
Handle array_at(Handle dict, const std::string& key) {
  // The handle returned shares the array held in `dict`, so what a caller appends lands in the
  // dictionary without setting the key again. A lone value becomes the first item of the new
  // array.
  Handle a = dict.getKey(key);
  if (a.isArray()) return a;
  Handle made = Handle::newArray();
  if (!a.isNull()) made.appendItem(a);
  dict.replaceKey(key, made);
  return made;
}

// A flat tree node: names or numbers with their values, in order.
template <typename Key>
Handle flat_node(const std::map<Key, Handle>& entries, const char* list) {
  // The map yields its keys in ascending order, which readers searching a tree rely on. One root
  // holding every pair needs neither /Kids nor /Limits.
  Handle items = Handle::newArray();
  for (const auto& [key, value] : entries) {
    if constexpr (std::is_same_v<Key, std::string>) {
      items.appendItem(Handle::newString(key));
    } else {
      items.appendItem(Handle::newInteger(key));
    }
    items.appendItem(value);
  }
  Handle node = Handle::newDictionary();
  node.replaceKey(list, items);
  return node;
}

// Every part's name tree `tree` merged into one map.
std::map<std::string, Handle> merged_names(std::span<Part> parts, const std::string& tree, bool rename) {
  std::map<std::string, Handle> out;
  for (Part& p : parts) {
    if (!p.value.isDictionary() || !p.value.getKey(tree).isDictionary()) continue;
    QPDFNameTreeObjectHelper helper(p.value.getKey(tree), *p.value.getOwningQPDF());
    // A part's names are gathered on their own first: a name listed twice within one part keeps
    // its first value and isn't taken for a clash between parts, which would give it a number.
    std::map<std::string, Handle> own;
    for (auto [name, value] : helper) own.emplace(name, value);
    for (auto& [name, value] : own) {
      std::string key = name;
      // With "a.txt" and "a.txt (2)" taken, a third part's "a.txt" becomes "a.txt (3)". Without
      // `rename` the loop never runs, and the test below leaves the later value out, uncopied.
      for (int n = 2; rename && out.contains(key); ++n) key = name + " (" + std::to_string(n) + ")";
      if (!out.contains(key)) out.emplace(key, p.copy(value));
    }
  }
  return out;
}

}  // namespace

Handle label_of(QPDF& pdf, long long page) {
  Handle out = Handle::newDictionary();
  QPDFPageLabelDocumentHelper helper(pdf);
  Handle label = helper.hasPageLabels() ? helper.getLabelForPage(page) : Handle::newNull();
  if (!label.isDictionary()) {
    out.replaceKey("/S", Handle::newName("/D"));
    // `page` counts from 0, so page 4 of an unlabelled document gets /St 5.
    out.replaceKey("/St", Handle::newInteger(page + 1));
    return out;
  }
  // An entry of the wrong type is left out, so the joining code meets only a name as /S and a
  // string as /P.
  for (const char* key : {"/S", "/P"}) {
    Handle v = label.getKey(key);
    if ((key[1] == 'S' && v.isName()) || (key[1] == 'P' && v.isString())) out.replaceKey(key, v.shallowCopy());
  }
  out.replaceKey("/St", Handle::newInteger(std::max(1LL, start_of(label))));
  return out;
}

// A range is written only where the numbering breaks: decimal labels 1, 2, 1, 2 give ranges at
// pages 0 and 2.
Handle joined_page_labels(std::span<Handle> labels) {
  Handle nums = Handle::newArray();
  bool plain = true;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0 && continues(labels[i - 1], labels[i])) continue;
    Handle range = labels[i].shallowCopy();
    // /St says nothing when it is 1 or when no number is shown. It is taken out of the copy, so
    // the caller's labels stay whole.
    if (range.hasKey("/S") ? start_of(range) == 1 : true) range.removeKey("/St");
    // Stays true only while the sole range is the one at page 0, decimal, unprefixed and starting
    // at 1; no labels at all also give null.
    plain = plain && i == 0 && range.getKey("/S").isNameAndEquals("/D") && !range.hasKey("/P") && !range.hasKey("/St");
    nums.appendItem(Handle::newInteger(static_cast<long long>(i)));
    nums.appendItem(range);
  }
  if (plain) return Handle::newNull();
  Handle tree = Handle::newDictionary();
  tree.replaceKey("/Nums", nums);
  return tree;
}

Handle joined_layers(std::span<Part> parts) {
  Handle out = Handle::newNull();
  for (Part& p : parts) {
    if (!p.value.isDictionary()) continue;
    // The first dictionary is copied whole, which brings its /D settings beyond the five lists
    // below; later parts only append.
    if (out.isNull()) {
      out = p.copy(p.value);
      continue;
    }
    append_copies(array_at(out, "/OCGs"), p.value.getKey("/OCGs"), p.copy);
    Handle d = p.value.getKey("/D");
    if (!d.isDictionary()) continue;
    if (!out.getKey("/D").isDictionary()) out.replaceKey("/D", Handle::newDictionary());
    Handle out_d = out.getKey("/D");
    // The key is tested first because array_at would otherwise leave an empty list in the output.
    for (const char* key : {"/ON", "/OFF", "/Order", "/RBGroups", "/Locked"})
      if (d.hasKey(key)) append_copies(array_at(out_d, key), d.getKey(key), p.copy);
  }
  return out;
}

void join_name_trees(Handle names, std::span<Part> parts, const Copy& indirect) {
  std::vector<std::string> trees;
  for (Part& p : parts) {
    if (!p.value.isDictionary()) continue;
    for (const std::string& key : p.value.getKeys())
      if (key != "/Dests" && std::find(trees.begin(), trees.end(), key) == trees.end()) trees.push_back(key);
  }
  // Trees are written in the order they first appear among the parts. One that yields no names
  // leaves `names` untouched.
  for (const std::string& tree : trees) {
    auto merged = merged_names(parts, tree, tree == "/EmbeddedFiles");
    if (merged.empty()) continue;
    names.replaceKey(tree, indirect(flat_node(merged, "/Names")));
  }
}

void join_structure(Handle root, std::span<Part> parts, std::vector<long long>& offsets, const Copy& indirect) {
  Handle kids = Handle::newArray();
  std::map<long long, Handle> parent_tree;
  Handle role_map = Handle::newDictionary(), class_map = Handle::newDictionary();
  long long offset = 0;
  offsets.clear();
  for (Part& p : parts) {
    // Pushed before the check, so `offsets` keeps one entry per part, in step with `parts`, even
    // for a part without a structure tree.
    offsets.push_back(offset);
    if (!p.value.isDictionary()) continue;
    append_copies(kids, p.value.getKey("/K"), p.copy);
    long long next = 0;
    if (p.value.getKey("/ParentTree").isDictionary()) {
      QPDFNumberTreeObjectHelper helper(p.value.getKey("/ParentTree"), *p.value.getOwningQPDF());
      for (auto [key, value] : helper) {
        // A negative key would move into an earlier part's range: -1 with offset 10 gives 9.
        if (key < 0) continue;
        parent_tree.emplace(key + offset, p.copy(value));
        next = std::max(next, key + 1);
      }
    }
    Handle said = p.value.getKey("/ParentTreeNextKey");
    // The larger of the two bounds is taken, so a stated next key that is too low can't make
    // ranges overlap. Highest key 6 and a stated 10 move the next part by 10: its key 3 becomes
    // 13.
    if (said.isInteger()) next = std::max(next, said.getIntValue());
    offset += next;
    for (auto [map, key] : {std::pair{&role_map, "/RoleMap"}, std::pair{&class_map, "/ClassMap"}}) {
      Handle from = p.value.getKey(key);
      if (!from.isDictionary()) continue;
      // A role or class name that two parts define keeps the first part's meaning.
      for (const std::string& name : from.getKeys())
        if (!map->hasKey(name)) map->replaceKey(name, p.copy(from.getKey(name)));
    }
  }
  root.replaceKey("/Type", Handle::newName("/StructTreeRoot"));
  root.replaceKey("/K", kids);
  if (!parent_tree.empty()) root.replaceKey("/ParentTree", indirect(flat_node(parent_tree, "/Nums")));
  root.replaceKey("/ParentTreeNextKey", Handle::newInteger(offset));
  if (!role_map.getKeys().empty()) root.replaceKey("/RoleMap", role_map);
  if (!class_map.getKeys().empty()) root.replaceKey("/ClassMap", class_map);
  std::vector<Part> with_ids;
  for (Part& p : parts)
    if (p.value.isDictionary()) with_ids.push_back(p);
  // IDs aren't renamed on a clash, since a new key would no longer match the /ID in its element.
  auto ids = merged_names(with_ids, "/IDTree", false);
  if (!ids.empty()) root.replaceKey("/IDTree", indirect(flat_node(ids, "/Names")));
}

}  // namespace quorvan::core::joins
