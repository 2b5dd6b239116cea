#include "pdf-core/save/catalog_carry.h"

#include <algorithm>
#include <stdexcept>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "pdf-core/annotations/default_appearance.h"
#include "pdf-core/save/catalog_entries.h"
#include "pdf-core/save/catalog_joins.h"
#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/save/qpdf_update.h"
#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/syntax/raw_xref.h"

#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFOutlineObjectHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace quorvan::core {

namespace {

using Handle = QPDFObjectHandle;
constexpr int kMaxDepth = 256;

// New objects of the output, each noted for the update section. Numbered here from `next` when it is
// known (the file's /Size): qpdf's own numbering first reads every object of the file to find the highest
// number, which costs more than the rest of the carry. Streams, which qpdf alone can make, take its road.
struct Maker {
  QPDF& out;
  std::vector<QPDFObjGen> made;
  int next = 0;  // 0: qpdf numbers them all

  Handle indirect(Handle h) {
    if (next <= 0) return noted(out.makeIndirectObject(h));
    // A number the file uses past its /Size (damage) stays its own.
    while (!out.getObject(QPDFObjGen(next, 0)).isNull()) ++next;
    const QPDFObjGen og(next++, 0);
    out.replaceObject(og, h);
    return noted(out.getObject(og));
  }
  Handle stream() {
    Handle s = noted(out.newStream());
    if (next > 0) next = std::max(next, s.getObjectID() + 1);
    return s;
  }

 private:
  Handle noted(Handle h) {
    made.push_back(h.getObjGen());
    return h;
  }
};

// Copies objects of one source into the output. Pages map to the output pages they became (a page that
// does not survive becomes null, as does the page tree), the source's annotations to PDFium's copies of
// them on those pages; everything else is copied once.
class Copier {
 public:
  explicit Copier(Maker& make) : make_(make) {}

  std::map<QPDFObjGen, Handle> pages;  // source page -> output page
  std::map<QPDFObjGen, Handle> done;   // source object -> its output object

  // An indirect object is made at once and filled after the value that names it: a chain of them (an
  // outline's thousands of /Next entries) costs no depth, which counts only the nesting of direct values.
  Handle copy(Handle h) {
    Handle out = copy_at(h, 0);
    drain();
    return out;
  }

  // `h` copied as a direct value when it is an array or a dictionary not copied yet: a destination that
  // only the name tree holds needs no object of its own, and thousands of them cost their numbering.
  Handle copy_inline(Handle h) {
    if (!h.isIndirect() || h.isStream() || !(h.isArray() || h.isDictionary())) return copy(h);
    const QPDFObjGen og = h.getObjGen();
    if (done.contains(og) || pages.contains(og) || h.isPageObject() || h.isPagesObject()) return copy(h);
    Handle local = h.isDictionary() ? Handle::newDictionary() : Handle::newArray();
    fill(local, h, 0);
    drain();
    return local;
  }

 private:
  Handle copy_at(Handle h, int depth) {
    if (depth > kMaxDepth) return Handle::newNull();
    if (h.isIndirect()) {
      const QPDFObjGen og = h.getObjGen();
      if (auto it = done.find(og); it != done.end()) return it->second;
      if (auto it = pages.find(og); it != pages.end()) return it->second;
      if (h.isPageObject() || h.isPagesObject()) return Handle::newNull();
      if (h.isStream()) {
        Handle s = make_.stream();
        done.emplace(og, s);
        Handle dict = h.getDict();
        const auto raw = h.getRawStreamData();
        s.replaceStreamData(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()),
                            copy_at(dict.getKey("/Filter"), 1), copy_at(dict.getKey("/DecodeParms"), 1));
        pending_.emplace_back(s, h);
        return s;
      }
      Handle local = make_.indirect(h.isDictionary() ? Handle::newDictionary()
                                    : h.isArray()    ? Handle::newArray()
                                                     : h.shallowCopy());
      done.emplace(og, local);
      if (h.isDictionary() || h.isArray()) pending_.emplace_back(local, h);
      return local;
    }
    if (h.isDictionary() || h.isArray()) {
      Handle local = h.isDictionary() ? Handle::newDictionary() : Handle::newArray();
      fill(local, h, depth);
      return local;
    }
    return h.shallowCopy();
  }

  void drain() {
    while (!pending_.empty()) {
      auto [local, from] = pending_.back();
      pending_.pop_back();
      if (!from.isStream()) {
        fill(local, from, 0);
        continue;
      }
      Handle dict = from.getDict();
      for (const std::string& key : dict.getKeys()) {
        if (key == "/Length" || key == "/Filter" || key == "/DecodeParms") continue;
        local.getDict().replaceKey(key, copy_at(dict.getKey(key), 1));
      }
    }
  }

  void fill(Handle& local, Handle h, int depth) {
    if (h.isDictionary()) {
      for (const std::string& key : h.getKeys()) local.replaceKey(key, copy_at(h.getKey(key), depth + 1));
    } else {
      for (Handle item : h.getArrayAsVector()) local.appendItem(copy_at(item, depth + 1));
    }
  }
  std::vector<std::pair<Handle, Handle>> pending_;  // made objects still to fill, with their sources
  Maker& make_;
};

struct Source {
  QPDF pdf;
  std::unique_ptr<QPDFOutlineDocumentHelper> outlines;
  std::vector<Handle> pages;
  Copier copier;
  std::set<QPDFObjGen> kept;     // the pages the output takes
  std::set<QPDFObjGen> settled;  // links of those pages that come out as PDFium copied them
  explicit Source(Maker& make) : copier(make) {}

  // The /Names /Dests tree read once into a map (the first of a repeated name wins): a document's links
  // name thousands of destinations, and a lookup in the tree each costs more than the whole walk.
  const std::map<std::string, Handle>& named_dests() {
    if (named) return *named;
    named.emplace();
    Handle names = pdf.getRoot().getKey("/Names");
    if (names.isDictionary() && names.getKey("/Dests").isDictionary()) {
      QPDFNameTreeObjectHelper helper(names.getKey("/Dests"), pdf);
      for (auto [name, value] : helper) named->emplace(name, value);
    }
    return *named;
  }

 private:
  std::optional<std::map<std::string, Handle>> named;
};

// One annotation of a source page and PDFium's copy of it on an output page.
struct AnnotPair {
  std::size_t source;
  Handle from, to, page;
  bool first;  // on the page's first place in the output
};

bool is_widget(Handle a) { return a.isDictionary() && a.getKey("/Subtype").isNameAndEquals("/Widget"); }

// The annotations of a source page paired with those of its copy: by position when both lists agree in
// length and kinds, else by kind and rectangle.
std::vector<std::pair<Handle, Handle>> pair_annotations(Handle from_page, Handle to_page) {
  std::vector<std::pair<Handle, Handle>> out;
  Handle fa = from_page.getKey("/Annots"), ta = to_page.getKey("/Annots");
  if (!fa.isArray() || !ta.isArray()) return out;
  auto f = fa.getArrayAsVector(), t = ta.getArrayAsVector();
  auto same_kind = [](Handle a, Handle b) {
    return a.isDictionary() && b.isDictionary() && a.getKey("/Subtype").unparse() == b.getKey("/Subtype").unparse();
  };
  bool aligned = f.size() == t.size();
  for (std::size_t i = 0; aligned && i < f.size(); ++i) aligned = same_kind(f[i], t[i]);
  if (aligned) {
    for (std::size_t i = 0; i < f.size(); ++i)
      if (f[i].isIndirect() && t[i].isIndirect()) out.emplace_back(f[i], t[i]);
    return out;
  }
  std::vector<bool> used(t.size(), false);
  for (Handle a : f) {
    if (!a.isIndirect() || !a.isDictionary()) continue;
    for (std::size_t j = 0; j < t.size(); ++j) {
      if (used[j] || !t[j].isIndirect() || !same_kind(a, t[j])) continue;
      if (a.getKey("/Rect").unparse() != t[j].getKey("/Rect").unparse()) continue;
      used[j] = true;
      out.emplace_back(a, t[j]);
      break;
    }
  }
  return out;
}

// Whether the page a destination (an array, or a dictionary with /D) names is in the output.
bool dest_survives(const Source& s, Handle dest) {
  if (dest.isDictionary()) dest = dest.getKey("/D");
  if (!dest.isArray() || dest.getArrayNItems() == 0) return false;
  Handle page = dest.getArrayItem(0);
  return page.isIndirect() && s.kept.contains(page.getObjGen());
}

// An explicit destination: a name looked up in the source's destinations, a dictionary's /D.
Handle explicit_dest(Source& s, Handle d) {
  if (d.isString()) {
    const auto& named = s.named_dests();
    auto it = named.find(d.getUTF8Value());
    d = it == named.end() ? Handle::newNull() : it->second;
  } else if (d.isName()) {
    d = s.outlines->resolveNamedDest(d);
  }
  if (d.isDictionary()) d = d.getKey("/D");
  return d;
}

// Whether every value of a dictionary is a direct number, name, string, boolean or null: copying it
// gives the same text.
bool plain_values(Handle dict) {
  for (const std::string& key : dict.getKeys()) {
    Handle v = dict.getKey(key);
    if (v.isIndirect() || v.isDictionary() || v.isArray() || v.isStream()) return false;
  }
  return true;
}

class Carrier {
 public:
  Carrier(Maker& make, std::vector<std::unique_ptr<Source>>& sources, std::span<const CarriedPage> pages)
      : out_(make.out), make_(make), sources_(sources), plan_(pages) {}

  // What the update section holds: the catalog, the annotations whose entries changed, the pages whose
  // links went, and every object made. Most links come out as PDFium copied them and stay where they are.
  std::vector<QPDFObjGen> changed() {
    std::vector<QPDFObjGen> out = make_.made;
    out.push_back(out_.getRoot().getObjGen());
    for (AnnotPair& p : pairs_) {
      auto it = before_.find(p.to.getObjGen());
      if (it == before_.end() || it->second != p.to.unparseResolved()) out.push_back(p.to.getObjGen());
    }
    out.insert(out.end(), emptied_.begin(), emptied_.end());
    out.insert(out.end(), touched_.begin(), touched_.end());
    std::set<QPDFObjGen> seen;
    std::erase_if(out, [&](const QPDFObjGen& og) { return !seen.insert(og).second; });
    return out;
  }

  // What needs the sources alone: which pages survive, which source owns each destination name, which
  // links are settled.
  void prepare() {
    whole_ = whole_document();
    for (const CarriedPage& p : plan_) {
      Source& s = *sources_.at(p.source);
      s.kept.insert(s.pages.at(p.page).getObjGen());
    }
    if (!whole_) choose_dest_owners();
    std::set<std::pair<std::size_t, std::uint32_t>> seen;
    for (const CarriedPage& p : plan_) {
      if (!seen.emplace(p.source, p.page).second) continue;
      Source& s = *sources_[p.source];
      Handle annots = s.pages[p.page].getKey("/Annots");
      if (!annots.isArray()) continue;
      for (Handle a : annots.getArrayAsVector())
        if (link_settled(p.source, a)) s.settled.insert(a.getObjGen());
    }
  }

  void run() {
    out_pages_ = out_.getAllPages();
    if (out_pages_.size() != plan_.size()) throw std::runtime_error("page count");
    map_pages();
    map_annotations();
    map_layers();
    build_form();
    if (whole_) {
      carry_whole_catalog();
    } else {
      build_dests();
      build_outline();
      carry_entries();
    }
    join_annotations();
  }

 private:
  bool survives(Source& s, Handle node, int depth) {
    if (depth > kMaxDepth || !node.isDictionary()) return false;
    if (node.isIndirect() && widgets_.contains({node.getObjGen(), &s})) return true;
    Handle kids = node.getKey("/Kids");
    if (!kids.isArray()) return false;
    for (Handle k : kids.getArrayAsVector())
      if (survives(s, k, depth + 1)) return true;
    return false;
  }

  // Each source page to the first output page it became.
  void map_pages() {
    for (std::size_t i = 0; i < plan_.size(); ++i) {
      Source& s = *sources_.at(plan_[i].source);
      s.copier.pages.emplace(s.pages.at(plan_[i].page).getObjGen(), out_pages_[i]);
    }
  }

  // Which source each kept destination name comes from: the first in source order whose target survives.
  void choose_dest_owners() {
    for (std::size_t i : source_order()) {
      Source& s = *sources_[i];
      for (const auto& [name, value] : s.named_dests())
        if (dest_survives(s, value)) owner_.emplace("t" + name, i);
      Handle dests = s.pdf.getRoot().getKey("/Dests");
      if (!dests.isDictionary()) continue;
      for (const std::string& key : dests.getKeys())
        if (dest_survives(s, dests.getKey(key))) owner_.emplace("n" + key, i);
    }
  }

  // Whether a destination as a link holds it comes out of join_annotations as it went in: a name this
  // source's target is kept under, whose page survives.
  bool dest_kept_as_is(std::size_t i, Handle dest) {
    Source& s = *sources_[i];
    if (!dest.isString() && !dest.isName()) return false;
    if (!dest_survives(s, explicit_dest(s, dest))) return false;
    if (whole_) return true;
    const std::string key = dest.isString() ? "t" + dest.getStringValue() : "n" + dest.getName().substr(1);
    auto it = owner_.find(key);
    return it != owner_.end() && it->second == i;
  }

  // A link join_annotations would give back as PDFium copied it: it names no page of its own and answers
  // nothing, and its target is a kept name or an action of plain values. Its copy then need not be read.
  bool link_settled(std::size_t i, Handle a) {
    if (!a.isIndirect() || !a.isDictionary() || !a.getKey("/Subtype").isNameAndEquals("/Link")) return false;
    for (const char* key : {"/P", "/Popup", "/IRT", "/Parent"})
      if (a.hasKey(key)) return false;
    Handle dest = a.getKey("/Dest");
    Handle action = a.getKey("/A");
    if (a.hasKey("/Dest")) return !a.hasKey("/A") && dest_kept_as_is(i, dest);
    if (!a.hasKey("/A")) return true;
    if (action.isIndirect() || !action.isDictionary() || !plain_values(action)) return false;
    if (!action.getKey("/S").isNameAndEquals("/GoTo")) return true;
    return dest_kept_as_is(i, action.getKey("/D"));
  }

  // The annotations of each output page paired with those of its source page, settled links left out.
  void map_annotations() {
    std::set<std::pair<std::size_t, std::uint32_t>> seen;
    for (std::size_t i = 0; i < plan_.size(); ++i) {
      Source& s = *sources_.at(plan_[i].source);
      Handle from = s.pages.at(plan_[i].page);
      const bool first = seen.emplace(plan_[i].source, plan_[i].page).second;
      for (auto& [a, b, settled] : pair_unsettled(plan_[i].source, from, out_pages_[i])) {
        if (first) {
          s.copier.done.emplace(a.getObjGen(), b);
          if (is_widget(a)) widgets_.insert({a.getObjGen(), &s});
        }
        if (settled) {
          settled_.push_back({plan_[i].source, a, b, out_pages_[i], first});
          continue;
        }
        before_.emplace(b.getObjGen(), b.unparseResolved());
        pairs_.push_back({plan_[i].source, a, b, out_pages_[i], first});
      }
    }
  }

  // PDFium copied the layers that the pages' resources and annotations name: the catalog's groups must
  // be those copies for a group that is off to stay off.
  void map_layers() {
    bool any = false;
    for (auto& s : sources_) any = any || s->pdf.getRoot().hasKey("/OCProperties");
    if (!any) return;
    std::set<std::pair<QPDFObjGen, QPDFObjGen>> seen;
    for (std::size_t i = 0; i < plan_.size(); ++i) {
      Source& s = *sources_.at(plan_[i].source);
      QPDFPageObjectHelper from(s.pages.at(plan_[i].page));
      Handle to = out_pages_[i].getKey("/Resources");
      const Place at{out_pages_[i], "/Resources", -1, out_pages_[i].getObjGen()};
      pair_layers(s, from.getAttribute("/Resources", false), to, at, 0, seen);
    }
    for (auto* list : {&pairs_, &settled_})
      for (AnnotPair& p : *list)
        pair_layers(*sources_[p.source], p.from.getKey("/OC"), p.to.getKey("/OC"), {p.to, "/OC", -1, p.to.getObjGen()},
                    0, seen);
  }

  // Where a value stands: under `key` of the dictionary `in`, or at `index` of the array `in`; `holder`, the
  // object of its own that holds it.
  struct Place {
    Handle in;
    std::string key;
    int index = -1;
    QPDFObjGen holder;
  };

  // Pairs the layers under `from` with PDFium's copies under `to`, which stands at `at`. A group PDFium copied
  // again for a page taken twice is pointed back at its first copy: one layer turns both copies on and off,
  // as it did in the source, and no two groups of one content stand in the catalog (mupdf then sets the
  // state of the first alone).
  void pair_layers(Source& s, Handle from, Handle to, const Place& at, int depth,
                   std::set<std::pair<QPDFObjGen, QPDFObjGen>>& seen) {
    if (depth > 16) return;
    // Before the pairs already seen: every page of a source taken twice names the second copy of a group, and
    // each must be pointed back, not only the first page met.
    if (from.isDictionary() && to.isDictionary()) {
      Handle type = from.getKey("/Type");
      if ((type.isNameAndEquals("/OCG") || type.isNameAndEquals("/OCMD")) && from.isIndirect() && to.isIndirect())
        if (!s.copier.done.emplace(from.getObjGen(), to).second &&
            s.copier.done.at(from.getObjGen()).getObjGen() != to.getObjGen()) {
          repoint(at, s.copier.done.at(from.getObjGen()));
          return;
        }
    }
    if (from.isIndirect() && to.isIndirect() && !seen.insert({from.getObjGen(), to.getObjGen()}).second) return;
    Handle f = from.isStream() ? from.getDict() : from;
    Handle t = to.isStream() ? to.getDict() : to;
    const QPDFObjGen holder = to.isIndirect() ? to.getObjGen() : at.holder;
    if (f.isDictionary() && t.isDictionary()) {
      for (const std::string& key : f.getKeys())
        if (key != "/Parent" && key != "/P" && t.hasKey(key))
          pair_layers(s, f.getKey(key), t.getKey(key), {t, key, -1, holder}, depth + 1, seen);
    } else if (f.isArray() && t.isArray() && f.getArrayNItems() == t.getArrayNItems()) {
      const int n = f.getArrayNItems();
      for (int k = 0; k < n; ++k) {
        Handle item = f.getArrayItem(k);
        if (item.isDictionary() || item.isArray() || item.isStream())
          pair_layers(s, item, t.getArrayItem(k), {t, {}, k, holder}, depth + 1, seen);
      }
    }
  }

  // `at` given `value`; the object holding it goes into the update.
  void repoint(const Place& at, Handle value) {
    Handle in = at.in;
    if (at.index >= 0) {
      in.setArrayItem(at.index, value);
    } else {
      in.replaceKey(at.key, value);
    }
    touched_.push_back(at.holder);
  }

  struct Paired {
    Handle from, to;
    bool settled;  // a settled link, whose copy is left unread
  };

  // pair_annotations, the settled links paired by position unread, when both lists agree in length and
  // the rest agree in kind; else every pair as pair_annotations finds them.
  std::vector<Paired> pair_unsettled(std::size_t i, Handle from_page, Handle to_page) {
    std::vector<Paired> out;
    Handle fa = from_page.getKey("/Annots"), ta = to_page.getKey("/Annots");
    if (fa.isArray() && ta.isArray() && fa.getArrayNItems() == ta.getArrayNItems()) {
      auto f = fa.getArrayAsVector(), t = ta.getArrayAsVector();
      bool aligned = true;
      for (std::size_t k = 0; aligned && k < f.size(); ++k) {
        const bool settled = t[k].isIndirect() && f[k].isIndirect() && sources_[i]->settled.contains(f[k].getObjGen());
        if (!settled) {
          aligned = f[k].isDictionary() && t[k].isDictionary() &&
                    f[k].getKey("/Subtype").unparse() == t[k].getKey("/Subtype").unparse();
        }
        if (f[k].isIndirect() && t[k].isIndirect()) out.push_back({f[k], t[k], settled});
      }
      if (aligned) return out;
      out.clear();
    }
    for (auto& [a, b] : pair_annotations(from_page, to_page)) out.push_back({a, b, false});
    return out;
  }

  bool whole_document() const {
    if (sources_.size() != 1) return false;
    if (plan_.size() != sources_[0]->pages.size()) return false;
    for (std::size_t i = 0; i < plan_.size(); ++i)
      if (plan_[i].page != i) return false;
    return true;
  }

  Handle field_down(Source& s, Handle node, Handle parent, int depth) {
    if (node.isIndirect() && widgets_.contains({node.getObjGen(), &s})) {
      Handle w = s.copier.done.at(node.getObjGen());
      if (parent.isNull()) {
        w.removeKey("/Parent");
      } else {
        w.replaceKey("/Parent", parent);
      }
      parented_.insert(w.getObjGen());
      return w;
    }
    if (node.isIndirect()) {
      if (auto it = s.copier.done.find(node.getObjGen()); it != s.copier.done.end()) return it->second;
    }
    Handle c = make_.indirect(Handle::newDictionary());
    if (node.isIndirect()) s.copier.done.emplace(node.getObjGen(), c);
    for (const std::string& key : node.getKeys()) {
      if (key == "/Kids" || key == "/Parent") continue;
      c.replaceKey(key, s.copier.copy(node.getKey(key)));
    }
    if (!parent.isNull()) c.replaceKey("/Parent", parent);
    Handle kids = Handle::newArray();
    for (Handle k : node.getKey("/Kids").getArrayAsVector())
      if (survives(s, k, depth + 1)) kids.appendItem(field_down(s, k, c, depth + 1));
    c.replaceKey("/Kids", kids);
    return c;
  }

  void build_form() {
    Handle fields = Handle::newArray();
    Handle form = Handle::newDictionary();
    bool any_form = false;
    bool any_field = false;  // some source's form holds a field
    for (auto& sp : sources_) {
      Source& s = *sp;
      Handle acro = s.pdf.getRoot().getKey("/AcroForm");
      if (!acro.isDictionary()) continue;
      for (Handle f : acro.getKey("/Fields").getArrayAsVector()) {
        any_field = true;
        if (survives(s, f, 0)) fields.appendItem(field_down(s, f, Handle::newNull(), 0));
      }
      // The form's own entries: the first source's, and every source's resources (the first name wins).
      for (const std::string& key : acro.getKeys()) {
        if (key == "/Fields" || key == "/DR") continue;
        if (!whole_ && (key == "/CO" || key == "/XFA")) continue;
        if (!form.hasKey(key)) form.replaceKey(key, s.copier.copy(acro.getKey(key)));
      }
      Handle dr = acro.getKey("/DR");
      if (dr.isDictionary()) {
        if (!form.getKey("/DR").isDictionary()) form.replaceKey("/DR", Handle::newDictionary());
        Handle out_dr = form.getKey("/DR");
        for (const std::string& kind : dr.getKeys()) {
          Handle group = dr.getKey(kind);
          if (!group.isDictionary()) {
            if (!out_dr.hasKey(kind)) out_dr.replaceKey(kind, s.copier.copy(group));
            continue;
          }
          if (!out_dr.getKey(kind).isDictionary()) out_dr.replaceKey(kind, Handle::newDictionary());
          Handle out_group = out_dr.getKey(kind);
          for (const std::string& name : group.getKeys())
            if (!out_group.hasKey(name)) out_group.replaceKey(name, s.copier.copy(group.getKey(name)));
        }
      }
      any_form = true;
    }
    // A page taken twice: its further widgets join the fields of the first.
    for (AnnotPair p : pairs_) {
      if (p.first || !is_widget(p.from)) continue;
      Source& s = *sources_[p.source];
      Handle parent = p.from.getKey("/Parent");
      auto it = parent.isIndirect() ? s.copier.done.find(parent.getObjGen()) : s.copier.done.end();
      if (it != s.copier.done.end() && it->second.getKey("/Kids").isArray()) {
        p.to.replaceKey("/Parent", it->second);
        it->second.getKey("/Kids").appendItem(p.to);
        parented_.insert(p.to.getObjGen());
      } else if (p.from.hasKey("/T")) {
        p.to.removeKey("/Parent");
        fields.appendItem(p.to);
        parented_.insert(p.to.getObjGen());
      }
    }
    if (!any_form) return;
    if (fields.getArrayNItems() == 0 && any_field) {
      // No field is kept; the form's resources still serve the fonts the carried annotations name. A form
      // that held no field to begin with is kept as it was.
      if (!names_form_font(form.getKey("/DR"))) return;
      Handle kept = Handle::newDictionary();
      for (const char* key : {"/DR", "/DA"})
        if (form.hasKey(key)) kept.replaceKey(key, form.getKey(key));
      form = kept;
    }
    form.replaceKey("/Fields", fields);
    out_.getRoot().replaceKey("/AcroForm", make_.indirect(form));
  }

  // Whether the /DA of an annotation on a carried page names a font of the form's resources `dr`.
  bool names_form_font(Handle dr) {
    if (!dr.isDictionary() || !dr.getKey("/Font").isDictionary()) return false;
    Handle fonts = dr.getKey("/Font");
    for (AnnotPair p : pairs_) {
      Handle da = p.from.getKey("/DA");
      if (!da.isString()) continue;
      const std::string font = parse_default_appearance(da.getUTF8Value()).font;
      if (!font.empty() && fonts.hasKey(font)) return true;
    }
    return false;
  }

  void carry_whole_catalog() {
    Source& s = *sources_[0];
    Handle root = s.pdf.getRoot();
    for (const std::string& key : root.getKeys()) {
      if (key == "/Type" || key == "/Pages" || key == "/AcroForm") continue;
      out_.getRoot().replaceKey(key, s.copier.copy(root.getKey(key)));
    }
    Handle info = s.pdf.getTrailer().getKey("/Info");
    if (info.isDictionary()) out_.getTrailer().replaceKey("/Info", s.copier.copy(info));
  }

  // The output catalog's /Names, made when it has none.
  Handle names_dict() {
    Handle names = out_.getRoot().getKey("/Names");
    if (names.isDictionary() && !names.isIndirect()) return names;
    out_.getRoot().replaceKey("/Names", Handle::newDictionary());
    return out_.getRoot().getKey("/Names");
  }

  // The parts of the entry `key` in source order, each with its source's copy; every source has one,
  // null when it lacks the entry.
  std::vector<joins::Part> parts_of(const std::string& key) {
    std::vector<joins::Part> out;
    for (std::size_t i : source_order()) {
      Source& s = *sources_[i];
      out.push_back({s.pdf.getRoot().getKey(key), [&s](Handle h) { return s.copier.copy(h); }});
    }
    return out;
  }

  // The catalog entries beside the outline, the destinations and the form, each as catalog_entries.h
  // says.
  void carry_entries() {
    std::vector<std::string> keys;
    for (std::size_t i : source_order())
      for (const std::string& key : sources_[i]->pdf.getRoot().getKeys())
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    const joins::Copy indirect = [this](Handle h) { return make_.indirect(h); };
    for (const std::string& key : keys) {
      switch (entry_carry(key)) {
        case EntryCarry::FirstSource:
          for (joins::Part& p : parts_of(key)) {
            if (p.value.isNull()) continue;
            out_.getRoot().replaceKey(key, p.copy(p.value));
            break;
          }
          break;
        case EntryCarry::PageLabels: {
          std::vector<Handle> labels;
          for (const CarriedPage& p : plan_) labels.push_back(joins::label_of(sources_[p.source]->pdf, p.page));
          Handle tree = joins::joined_page_labels(labels);
          if (!tree.isNull()) out_.getRoot().replaceKey(key, make_.indirect(tree));
          break;
        }
        case EntryCarry::Layers: {
          std::vector<joins::Part> parts = parts_of(key);
          Handle layers = joins::joined_layers(parts);
          if (layers.isNull()) break;
          out_.getRoot().replaceKey(key, layers);
          break;
        }
        case EntryCarry::NameTrees: {
          std::vector<joins::Part> parts = parts_of(key);
          joins::join_name_trees(names_dict(), parts, indirect);
          break;
        }
        case EntryCarry::Structure:
          carry_structure(indirect);
          break;
        default:
          break;
      }
    }
  }

  // The sources' structure trees under one root; the pages and annotations of a later source name their
  // entries of the joined parent tree.
  void carry_structure(const joins::Copy& indirect) {
    const std::vector<std::size_t> order = source_order();
    std::vector<joins::Part> parts = parts_of("/StructTreeRoot");
    Handle root = make_.indirect(Handle::newDictionary());
    for (std::size_t k = 0; k < order.size(); ++k)
      if (parts[k].value.isIndirect()) sources_[order[k]]->copier.done.emplace(parts[k].value.getObjGen(), root);
    std::vector<long long> offsets;
    joins::join_structure(root, parts, offsets, indirect);
    out_.getRoot().replaceKey("/StructTreeRoot", root);
    auto moved = [&](Handle h, const char* key, long long by) {
      if (!h.isDictionary() || !h.getKey(key).isInteger()) return;
      h.replaceKey(key, Handle::newInteger(h.getKey(key).getIntValue() + by));
      if (h.isIndirect()) touched_.push_back(h.getObjGen());
    };
    for (std::size_t i = 0; i < plan_.size(); ++i) {
      const long long by = offsets[std::find(order.begin(), order.end(), plan_[i].source) - order.begin()];
      if (by == 0) continue;
      moved(out_pages_[i], "/StructParents", by);
      Handle annots = out_pages_[i].getKey("/Annots");
      if (annots.isArray())
        for (Handle a : annots.getArrayAsVector()) moved(a, "/StructParent", by);
    }
  }

  void build_dests() {
    std::map<std::string, Handle> tree;
    Handle old_style = Handle::newDictionary();
    for (std::size_t i : source_order()) {
      Source& s = *sources_[i];
      auto owned = [&](const std::string& key) {
        auto it = owner_.find(key);
        return it != owner_.end() && it->second == i;
      };
      for (const auto& [name, value] : s.named_dests())
        if (owned("t" + name) && !tree.contains(name)) tree.emplace(name, s.copier.copy_inline(value));
      Handle dests = s.pdf.getRoot().getKey("/Dests");
      if (dests.isDictionary()) {
        for (const std::string& key : dests.getKeys())
          if (owned("n" + key) && !old_style.hasKey(key)) old_style.replaceKey(key, s.copier.copy(dests.getKey(key)));
      }
    }
    if (!tree.empty()) {
      Handle list = Handle::newArray();
      for (auto& [name, value] : tree) {
        list.appendItem(Handle::newString(name));
        list.appendItem(value);
      }
      Handle node = Handle::newDictionary();
      node.replaceKey("/Names", list);
      names_dict().replaceKey("/Dests", make_.indirect(node));
    }
    if (!old_style.getKeys().empty()) out_.getRoot().replaceKey("/Dests", make_.indirect(old_style));
  }

  // A named destination kept as a name when the output's tree holds this source's target under it, else
  // the target itself.
  Handle carried_dest(std::size_t i, Handle dest) {
    Source& s = *sources_[i];
    if (dest.isString() || dest.isName()) {
      const std::string key = dest.isString() ? "t" + dest.getStringValue() : "n" + dest.getName().substr(1);
      if (auto it = owner_.find(key); it != owner_.end() && it->second == i) return s.copier.copy(dest);
      return s.copier.copy(explicit_dest(s, dest));
    }
    return s.copier.copy(dest);
  }

  // Counts the entries shown below an open entry and links `items` as the children of `parent`.
  int link_items(Handle parent, const std::vector<Handle>& items) {
    int shown = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      Handle it = items[i];
      it.replaceKey("/Parent", parent);
      if (i > 0) it.replaceKey("/Prev", items[i - 1]);
      if (i + 1 < items.size()) it.replaceKey("/Next", items[i + 1]);
      ++shown;
      if (it.getKey("/Count").isInteger() && it.getKey("/Count").getIntValue() > 0) {
        shown += static_cast<int>(it.getKey("/Count").getIntValue());
      }
    }
    if (!items.empty()) {
      parent.replaceKey("/First", items.front());
      parent.replaceKey("/Last", items.back());
    }
    return shown;
  }

  std::vector<Handle> carry_items(std::size_t i, std::vector<QPDFOutlineObjectHelper> items, int depth) {
    std::vector<Handle> out;
    if (depth > kMaxDepth) return out;
    Source& s = *sources_[i];
    for (QPDFOutlineObjectHelper& item : items) {
      std::vector<Handle> kids = carry_items(i, item.getKids(), depth + 1);
      Handle h = item.getObjectHandle();
      Handle action = h.getKey("/A");
      const bool goes_to = h.hasKey("/Dest") || (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"));
      Handle dest = explicit_dest(s, h.hasKey("/Dest") ? h.getKey("/Dest") : action.getKey("/D"));
      const bool target_kept = goes_to && dest_survives(s, dest);
      if (goes_to && !target_kept) {
        out.insert(out.end(), kids.begin(), kids.end());
        continue;
      }
      Handle n = make_.indirect(Handle::newDictionary());
      for (const char* key : {"/Title", "/C", "/F"})
        if (h.hasKey(key)) n.replaceKey(key, s.copier.copy(h.getKey(key)));
      if (target_kept) {
        n.replaceKey("/Dest", s.copier.copy(dest));
      } else if (action.isDictionary()) {
        n.replaceKey("/A", s.copier.copy(action));
      }
      if (!kids.empty()) {
        const int below = link_items(n, kids);
        const bool open = !h.getKey("/Count").isInteger() || h.getKey("/Count").getIntValue() >= 0;
        n.replaceKey("/Count", Handle::newInteger(open ? below : -static_cast<int>(kids.size())));
      }
      out.push_back(n);
    }
    return out;
  }

  void build_outline() {
    std::vector<Handle> top;
    for (std::size_t i : source_order()) {
      auto items = carry_items(i, sources_[i]->outlines->getTopLevelOutlines(), 0);
      top.insert(top.end(), items.begin(), items.end());
    }
    if (top.empty()) return;
    Handle root = make_.indirect(Handle::newDictionary());
    root.replaceKey("/Type", Handle::newName("/Outlines"));
    const int shown = link_items(root, top);
    root.replaceKey("/Count", Handle::newInteger(shown));
    out_.getRoot().replaceKey("/Outlines", root);
  }

  std::vector<std::size_t> source_order() const {
    std::vector<std::size_t> order;
    for (const CarriedPage& p : plan_)
      if (std::find(order.begin(), order.end(), p.source) == order.end()) order.push_back(p.source);
    return order;
  }

  // What an annotation names: its page, its popup or the annotation it answers, a link's target.
  void join_annotations() {
    // On each place of a page, the annotations its copy holds.
    std::map<std::pair<QPDFObjGen, QPDFObjGen>, Handle> local;
    for (const auto* list : {&pairs_, &settled_})
      for (const AnnotPair& p : *list) local.emplace(std::pair{p.page.getObjGen(), p.from.getObjGen()}, p.to);
    std::vector<std::pair<Handle, Handle>> gone;  // page, annotation
    for (AnnotPair p : pairs_) {
      Source& s = *sources_[p.source];
      auto near = [&](Handle target) -> Handle {
        if (target.isIndirect()) {
          if (auto it = local.find({p.page.getObjGen(), target.getObjGen()}); it != local.end()) return it->second;
        }
        return s.copier.copy(target);
      };
      if (p.from.hasKey("/P")) p.to.replaceKey("/P", p.page);
      for (const char* key : {"/Popup", "/IRT"})
        if (p.from.hasKey(key)) p.to.replaceKey(key, near(p.from.getKey(key)));
      if (!is_widget(p.from) && p.from.hasKey("/Parent")) p.to.replaceKey("/Parent", near(p.from.getKey("/Parent")));
      if (is_widget(p.from) && p.from.hasKey("/Parent") && !parented_.contains(p.to.getObjGen())) {
        p.to.removeKey("/Parent");
      }
      // A link into a page the output lacks leads nowhere and goes.
      Handle action_of = p.from.getKey("/A");
      const bool goes_to =
          p.from.hasKey("/Dest") || (action_of.isDictionary() && action_of.getKey("/S").isNameAndEquals("/GoTo"));
      if (goes_to && !dest_survives(s, explicit_dest(s, p.from.hasKey("/Dest") ? p.from.getKey("/Dest")
                                                                               : action_of.getKey("/D")))) {
        gone.emplace_back(p.page, p.to);
        continue;
      }
      if (p.from.hasKey("/Dest"))
        p.to.replaceKey(
            "/Dest", whole_ ? s.copier.copy(p.from.getKey("/Dest")) : carried_dest(p.source, p.from.getKey("/Dest")));
      Handle action = p.from.getKey("/A");
      if (action.isDictionary()) {
        Handle a = s.copier.copy(action);
        if (!whole_ && action.getKey("/S").isNameAndEquals("/GoTo") && a.isDictionary()) {
          a.replaceKey("/D", carried_dest(p.source, action.getKey("/D")));
        }
        p.to.replaceKey("/A", a);
      }
    }
    for (auto& [page, annot] : gone) {
      Handle kept = Handle::newArray();
      for (Handle a : page.getKey("/Annots").getArrayAsVector())
        if (!(a.isIndirect() && a.getObjGen() == annot.getObjGen())) kept.appendItem(a);
      page.replaceKey("/Annots", kept);
      emptied_.push_back(page.getObjGen());
    }
  }

  QPDF& out_;
  Maker& make_;
  std::vector<std::unique_ptr<Source>>& sources_;
  std::span<const CarriedPage> plan_;
  std::vector<Handle> out_pages_;
  std::vector<AnnotPair> pairs_;
  std::vector<AnnotPair> settled_;                    // links that come out as PDFium copied them
  std::set<std::pair<QPDFObjGen, Source*>> widgets_;  // source widgets that survive on their first place
  std::set<QPDFObjGen> parented_;                     // output widgets whose field is set
  std::map<std::string, std::size_t> owner_;          // "t"/"n" + destination name -> source
  std::vector<QPDFObjGen> emptied_;                   // pages that lost a link
  std::vector<QPDFObjGen> touched_;                   // pages and annotations whose structure keys moved
  std::map<QPDFObjGen, std::string> before_;          // each output annotation as PDFium wrote it
  bool whole_ = false;
};

// The /Size of a file whose one cross-reference section is a stream, as the packing writes it, read from
// that stream's dictionary alone: the rows need not be inflated for their count. None for any other
// layout, which read_raw_xref reads whole.
std::optional<int> single_stream_size(std::string_view pdf) {
  const auto last = raw::last_startxref(pdf);
  if (!last || last->offset >= last->keyword) return std::nullopt;
  const std::string_view head = pdf.substr(0, last->keyword);
  std::size_t p = static_cast<std::size_t>(last->offset);
  if (!raw::number_at<std::uint64_t>(head, p) || !raw::number_at<std::uint64_t>(head, p)) return std::nullopt;
  p = raw::skip_space(head, p);
  if (!head.substr(p).starts_with("obj")) return std::nullopt;
  p = raw::skip_space(head, p + 3);
  const auto end = raw::skip_value(head, p);
  if (!end) return std::nullopt;
  const std::string_view dict = head.substr(p, *end - p);
  if (raw::dict_value(dict, "/Type") != std::optional<std::string_view>("/XRef")) return std::nullopt;
  if (raw::dict_value(dict, "/Prev") || raw::dict_value(dict, "/Encrypt")) return std::nullopt;
  const auto size = raw::integer_value(dict, "/Size");
  if (!size || *size == 0 || *size > raw::kMaxObjects) return std::nullopt;
  return static_cast<int>(*size);
}

// Reads what `composed` holds into `out`, from `unpacked` when given, and sets where `make` numbers new
// objects: past every object of `composed` (its object streams and cross-reference stream among them).
// False when `unpacked` is given and `composed`'s cross-reference cannot be read.
bool read_composed(QPDF& out, Maker& make, std::string_view composed, std::string_view unpacked) {
  if (unpacked.empty()) {
    const auto xref = raw::read_raw_xref(composed);
    read_qpdf(out, composed);
    if (xref && !xref->rows.empty() && !xref->hybrid_or_encrypted) make.next = static_cast<int>(xref->size);
    return true;
  }
  std::optional<int> known = single_stream_size(composed);
  if (!known) {
    const auto xref = raw::read_raw_xref(composed);
    if (xref && !xref->rows.empty() && !xref->hybrid_or_encrypted) known = static_cast<int>(xref->size);
  }
  if (!known) return false;
  read_qpdf(out, unpacked);
  const int size = *known;
  if (out.getTrailer().getKey("/Size").getIntValue() > size) return false;
  // A null at the last number, which `unpacked` lacks, makes qpdf number its streams from `size` on too;
  // it is never written.
  out.replaceObject(QPDFObjGen(size - 1, 0), Handle::newNull());
  out.getTrailer().replaceKey("/Size", Handle::newInteger(size));
  make.next = size;
  return true;
}

bool has_more_than_pages(QPDF& pdf, bool whole) {
  for (const std::string& key : pdf.getRoot().getKeys())
    if (key != "/Type" && key != "/Pages") return true;
  return whole && pdf.getTrailer().getKey("/Info").isDictionary();
}

// What the carry reads of its sources before the composed bytes are there.
struct SourcesRead {
  QPDF out;
  Maker make{out, {}};
  std::vector<std::unique_ptr<Source>> opened;
  bool worth = false;  // some catalog holds more than its pages
  bool fits = false;   // every planned page is in its source
  std::optional<Carrier> carrier;
};

// The annotations of a page resolved, with what the carry reads of each: qpdf parses an object stream
// whole the first time one of its objects is read.
void read_annotations(Handle page) {
  Handle annots = page.getKey("/Annots");
  if (!annots.isArray()) return;
  for (Handle a : annots.getArrayAsVector()) {
    if (!a.isDictionary()) continue;
    a.getKey("/Subtype").isName();
    Handle action = a.getKey("/A");
    if (action.isDictionary()) action.getKey("/D").isArray();
    a.getKey("/Dest").isArray();
  }
}

// Reads the sources into `r`: their catalogs and page trees, the rest only when some catalog holds more
// than its pages or a page taken holds annotations.
void read_sources(SourcesRead& r, std::span<const CarrySource> sources, std::span<const CarriedPage> pages) {
  const bool single = sources.size() == 1;
  for (const CarrySource& cs : sources) {
    auto s = std::make_unique<Source>(r.make);
    read_qpdf(s->pdf, cs.bytes, cs.password);
    r.worth = r.worth || has_more_than_pages(s->pdf, single);
    r.opened.push_back(std::move(s));
  }
  for (auto& s : r.opened) s->pages = s->pdf.getAllPages();
  for (const CarriedPage& p : pages)
    if (p.source >= r.opened.size() || p.page >= r.opened[p.source]->pages.size()) return;
  // PDFium's import leaves a link without the page it leads to, whatever the catalog holds.
  for (const CarriedPage& p : pages) {
    if (r.worth) break;
    r.worth = r.opened[p.source]->pages[p.page].getKey("/Annots").isArray();
  }
  if (!r.worth) return;
  for (auto& s : r.opened) s->outlines = std::make_unique<QPDFOutlineDocumentHelper>(s->pdf);
  r.fits = true;
  std::set<std::pair<std::size_t, std::uint32_t>> seen;
  for (const CarriedPage& p : pages)
    if (seen.emplace(p.source, p.page).second) read_annotations(r.opened[p.source]->pages[p.page]);
  for (auto& s : r.opened)
    for (const auto& [name, value] : s->named_dests()) Handle(value).isDictionary();
  r.carrier.emplace(r.make, r.opened, pages);
  r.carrier->prepare();
}

// The carry proper, once the sources are read. qpdf's failures come as exceptions, and so do the carry's own.
std::optional<std::string> carry_read(SourcesRead& r, std::string_view composed, std::string_view unpacked) {
  if (!r.worth || !r.fits) return std::nullopt;
  if (!read_composed(r.out, r.make, composed, unpacked))
    throw std::runtime_error("the composed file's cross-reference does not say where its new objects go");
  r.carrier->run();
  auto out = append_update(composed, r.out, r.carrier->changed(), true);
  if (!out) throw std::runtime_error("the composed file's last cross-reference cannot be chained to");
  return out;
}

// Why the carry stopped, from what it threw.
std::string reason_of(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "the step failed and gave no reason";
}

}  // namespace

std::optional<std::string> carry_catalog(std::string_view composed, std::span<const CarrySource> sources,
                                         std::span<const CarriedPage> pages, std::string_view unpacked,
                                         PassWarnings* warnings) noexcept {
  try {
    SourcesRead r;
    read_sources(r, sources, pages);
    return carry_read(r, composed, unpacked);
  } catch (...) {
    if (warnings) warnings->add(kCarryStep, reason_of(std::current_exception()));
    return std::nullopt;
  }
}

struct CarryAhead::State {
  std::vector<CarryRead> reads;
  std::vector<CarriedPage> pages;
  std::vector<CarrySource> sources;
  SourcesRead read;
  std::optional<std::string> failure;  // why the carry stopped
  bool used = false;
  std::optional<std::string> carried;  // what a started carry answered
  std::string_view started;            // the composed bytes it was started with
};

namespace {

std::optional<std::string> carry_state(CarryAhead::State& s, std::string_view composed,
                                       std::string_view unpacked) noexcept {
  if (s.failure) return std::nullopt;
  try {
    return carry_read(s.read, composed, unpacked);
  } catch (...) {
    s.failure = reason_of(std::current_exception());
    return std::nullopt;
  }
}

void read_ahead(CarryAhead::State& s) noexcept {
  const std::vector<CarryRead>& reads = s.reads;
  try {
    for (const CarryRead& r : reads) {
      auto bytes = r.bytes ? r.bytes() : std::nullopt;
      if (!bytes) {
        s.failure = "a source file cannot be read again";
        return;
      }
      s.sources.push_back({*bytes, r.password});
    }
    read_sources(s.read, s.sources, s.pages);
  } catch (...) {
    s.failure = reason_of(std::current_exception());
  }
}

}  // namespace

CarryAhead::CarryAhead(std::vector<CarryRead> sources, std::vector<CarriedPage> pages)
    : state_(std::make_unique<State>()) {
  state_->reads = std::move(sources);
  state_->pages = std::move(pages);
  try {
    worker_ = std::thread([s = state_.get()] { read_ahead(*s); });
  } catch (...) {
    // No thread to be had: the reading is done here.
    read_ahead(*state_);
  }
}

CarryAhead::~CarryAhead() {
  if (worker_.joinable()) worker_.join();
}

void CarryAhead::report(PassWarnings& warnings) const {
  if (failure_) warnings.add(kCarryStep, *failure_);
}

void CarryAhead::start(std::string_view composed, std::string_view unpacked) noexcept {
  if (worker_.joinable()) worker_.join();
  if (!state_ || state_->used || state_->started.data()) return;
  state_->started = composed;
  try {
    worker_ = std::thread([s = state_.get(), composed, unpacked] { s->carried = carry_state(*s, composed, unpacked); });
  } catch (...) {
    state_->carried = carry_state(*state_, composed, unpacked);
  }
}

std::optional<std::string> CarryAhead::carry(std::string_view composed, std::string_view unpacked) noexcept {
  if (worker_.joinable()) worker_.join();
  if (!state_ || state_->used) return std::nullopt;
  state_->used = true;
  std::optional<std::string> out;
  if (!state_->started.data()) {
    out = carry_state(*state_, composed, unpacked);
  } else if (state_->started.data() == composed.data() && state_->started.size() == composed.size()) {
    out = std::move(state_->carried);
  } else {
    state_->failure = "the carry was started on other bytes than those saved";
  }
  failure_ = std::move(state_->failure);
  // Freeing qpdf's objects costs about a tenth of the carry: it is done beside what follows.
  try {
    worker_ = std::thread([s = std::move(state_)]() mutable { s.reset(); });
  } catch (...) {
    state_.reset();
  }
  return out;
}

}  // namespace quorvan::core
