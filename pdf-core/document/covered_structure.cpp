/*
 * Clears the structure tree of one open QPDF in two passes. Clearing first ties the marks to page
 * object ids, then walks down from the root's kids, dropping items and texts and collecting the
 * parent tree keys of annotations that went. clear_parent_tree must run after that walk, since it
 * uses those keys. Both passes report whether they changed anything, and the step returns the
 * combined answer.
 */
#include "pdf-core/document/covered_structure.h"

#include <algorithm>
#include <map>
#include <set>

#include "pdf-core/save/qpdf_bytes.h"

#include <qpdf/QPDFNumberTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace quorvan::core {

namespace {

using Handle = QPDFObjectHandle;

// `marks` points into the caller's span, which must outlive the Clearing.
struct CoveredPage {
  const CoveredMarks* marks = nullptr;
  std::set<QPDFObjGen> annots;  // what the page's /Annots still holds
};

bool holds(const std::vector<int>& list, int mcid) { return std::find(list.begin(), list.end(), mcid) != list.end(); }

// Holds the state shared by the whole walk: the covered pages, the elements already seen, the keys
// for the parent tree and the changed flag. visit and kid_stays call each other to go down the
// tree.
class Clearing {
 public:
  Clearing(QPDF& q, std::span<const CoveredMarks> marks) {
    const auto pages = QPDFPageDocumentHelper(q).getAllPages();
    for (const CoveredMarks& m : marks) {
      // A page number beyond the document is skipped.
      if (m.page >= pages.size()) continue;
      Handle page = pages[m.page].getObjectHandle();
      CoveredPage& c = covered_[page.getObjGen()];
      c.marks = &m;
      Handle annots = page.getKey("/Annots");
      // Only indirect annotations are noted, because an object reference is compared with them by
      // object id.
      if (annots.isArray())
        for (Handle a : annots.getArrayAsVector())
          if (a.isIndirect()) c.annots.insert(a.getObjGen());
    }
  }

  bool changed() const { return changed_; }
  // Annotations whose object references went, by their /StructParent key in the parent tree.
  const std::vector<long long>& gone_annotation_keys() const { return gone_keys_; }

  // Whether `element` owns content a cover reached; clears it on the way. Trees deeper than any real one
  // are not followed further down (the stack is not the file's to use up).
  bool visit(Handle element, QPDFObjGen page, int depth = 0) {
    if (!element.isDictionary() || depth > kDeepest) return false;
    // An element met a second time answers false at once, which ends cycles. Direct elements have
    // no id to remember, so only the depth bound applies to them.
    if (element.isIndirect() && !seen_.insert(element.getObjGen()).second) return false;
    // /Pg holds for the kids too until one names its own. `page` is a copy, so the change does not
    // reach the element's siblings.
    if (element.getKey("/Pg").isIndirect()) page = element.getKey("/Pg").getObjGen();
    Handle kids = element.getKey("/K");
    bool reached = false;
    if (kids.isArray()) {
      std::vector<Handle> kept;
      // Every kid is visited even once `reached` is set, since each may have something to clear.
      for (Handle kid : kids.getArrayAsVector()) {
        if (kid_stays(kid, page, depth, reached)) kept.push_back(kid);
      }
      // Written back only when an item went: with MCID 4 gone, [3 4 5] becomes [3 5].
      if (kept.size() != static_cast<std::size_t>(kids.getArrayNItems())) {
        element.replaceKey("/K", Handle::newArray(kept));
        changed_ = true;
      }
    } else if (!kids.isNull() && !kid_stays(kids, page, depth, reached)) {
      // /K may be a single item instead of an array; when that item goes, the key goes with it.
      element.removeKey("/K");
      changed_ = true;
    }
    // `reached` also comes up from nested elements, so a section loses its own /Alt when a
    // paragraph inside it was covered.
    if (reached) {
      for (const char* key : {"/Alt", "/ActualText", "/E"}) {
        if (element.hasKey(key)) {
          element.removeKey(key);
          changed_ = true;
        }
      }
    }
    return reached;
  }

  const std::map<QPDFObjGen, CoveredPage>& covered() const { return covered_; }

 private:
  // Whether one item of an element's /K stays there; sets `reached` when it owns covered content.
  bool kid_stays(Handle kid, QPDFObjGen page, int depth, bool& reached) {
    // A bare integer is an MCID on the page inherited from the elements above.
    if (kid.isInteger()) return mcid_stays(static_cast<int>(kid.getIntValue()), page, reached);
    if (!kid.isDictionary()) return true;
    Handle type = kid.getKey("/Type");
    if (type.isNameAndEquals("/MCR")) {
      // With /Stm the MCID counts within that stream, so comparing it with the page's numbers
      // could hit unrelated content.
      if (kid.hasKey("/Stm") || !kid.getKey("/MCID").isInteger()) return true;
      if (kid.getKey("/Pg").isIndirect()) page = kid.getKey("/Pg").getObjGen();
      return mcid_stays(static_cast<int>(kid.getKey("/MCID").getIntValue()), page, reached);
    }
    if (type.isNameAndEquals("/OBJR")) {
      if (kid.getKey("/Pg").isIndirect()) page = kid.getKey("/Pg").getObjGen();
      auto it = covered_.find(page);
      Handle obj = kid.getKey("/Obj");
      // The reference goes only if its page is covered, its object looks like an annotation and
      // the page's /Annots no longer lists it. The cover must therefore have updated /Annots
      // before this step.
      if (it == covered_.end() || !obj.isIndirect() || !obj.isDictionary() || !obj.hasKey("/Rect") ||
          !obj.hasKey("/Subtype") || it->second.annots.contains(obj.getObjGen())) {
        return true;
      }
      // An annotation the cover removed: the reference would keep it, with its text, in the file.
      if (obj.getKey("/StructParent").isInteger()) gone_keys_.push_back(obj.getKey("/StructParent").getIntValue());
      reached = true;
      return false;
    }
    // A nested element stays in /K even when it has lost all its own items.
    if (visit(kid, page, depth + 1)) reached = true;
    return true;
  }

  // With reached {2, 3} and gone {3}: 2 stays but marks its owner as reached, 3 goes and marks it
  // too, and 7 stays with no effect.
  bool mcid_stays(int mcid, QPDFObjGen page, bool& reached) {
    auto it = covered_.find(page);
    if (it == covered_.end() || !holds(it->second.marks->reached, mcid)) return true;
    reached = true;
    return !holds(it->second.marks->gone, mcid);
  }

  static constexpr int kDeepest = 1000;
  std::map<QPDFObjGen, CoveredPage> covered_;
  std::set<QPDFObjGen> seen_;
  std::vector<long long> gone_keys_;
  bool changed_ = false;
};

// The parent tree's entries for what went: the gone MCIDs of each page's array, the removed annotations' own.
bool clear_parent_tree(QPDF& q, Handle tree_root, const Clearing& clearing) {
  Handle parent_tree = tree_root.getKey("/ParentTree");
  if (!parent_tree.isDictionary()) return false;
  QPDFNumberTreeObjectHelper numbers(parent_tree, q);
  bool changed = false;
  for (const auto& [page_id, covered] : clearing.covered()) {
    // The page's /StructParents is its key in the parent tree; the entry found there is an array
    // indexed by MCID.
    Handle key = q.getObject(page_id).getKey("/StructParents");
    Handle entry;
    if (!key.isInteger() || !numbers.findObject(key.getIntValue(), entry) || !entry.isArray()) continue;
    for (int mcid : covered.marks->gone) {
      if (mcid < 0 || mcid >= entry.getArrayNItems() || entry.getArrayItem(mcid).isNull()) continue;
      // Set to null, not erased: erasing would shift later entries to wrong MCIDs. With 1 gone, [A
      // B C] becomes [A null C].
      entry.setArrayItem(mcid, Handle::newNull());
      changed = true;
    }
  }
  // remove stands first in the `||`, so it runs for every key even when `changed` is already true.
  for (long long key : clearing.gone_annotation_keys()) changed = numbers.remove(key) || changed;
  return changed;
}

}  // namespace

std::optional<std::string> clear_covered_structure(std::string_view saved, std::span<const CoveredMarks> pages,
                                                   const std::optional<std::string>& password,
                                                   PassWarnings* warnings) noexcept {
  if (pages.empty()) return std::nullopt;
  const QpdfStep steps[] = {covered_structure_step(pages)};
  return rewrite_with_steps(saved, steps, password, warnings);
}

QpdfStep covered_structure_step(std::span<const CoveredMarks> pages) {
  // The lambda copies the span, not the marks it points to.
  return {"текст под закрашиванием в структуре документа", [pages](QPDF& q, NewObjects&, std::vector<QPDFObjGen>&) {
            Handle tree_root = q.getRoot().getKey("/StructTreeRoot");
            if (!tree_root.isDictionary()) return false;
            Clearing clearing(q, pages);
            Handle kids = tree_root.getKey("/K");
            // A lone or missing /K is wrapped in a one-item list; visit ignores whatever is not a
            // dictionary. The walk starts with an empty page id, so an MCID with no /Pg above it
            // matches no covered page and stays.
            for (Handle kid : kids.isArray() ? kids.getArrayAsVector() : std::vector<Handle>{kids})
              clearing.visit(kid, {});
            // Kept in its own variable so that the `||` below cannot skip the parent tree once the
            // walk has changed something.
            const bool tree_changed = clear_parent_tree(q, tree_root, clearing);
            return clearing.changed() || tree_changed;
          }};
}

}  // namespace quorvan::core
