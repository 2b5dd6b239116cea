#include "pdf-core/forms/pageless_fields.h"

#include <set>
#include <vector>

#include "pdf-core/save/qpdf_bytes.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace quorvan::core {
namespace {

using Handle = QPDFObjectHandle;

// Deeper field trees than this are not walked: the file is left as it is.
constexpr int kMaxDepth = 64;

struct Walk {
  std::set<QPDFObjGen> on_pages;  // annotations some page holds
  std::set<QPDFObjGen> seen;      // field nodes met, against loops
  std::set<QPDFObjGen> gone;      // field nodes taken away
  bool removed = false;
  bool too_deep = false;
};

bool is_widget(Handle node) { return node.getKey("/Subtype").isNameAndEquals("/Widget"); }

// Whether `node` stays: a widget some page holds, or a node with a child that stays. Its /Kids are cut to
// the children that stay; a node whose kids all went goes too.
bool keep(Handle node, Walk& w, int depth) {
  if (depth > kMaxDepth) {
    w.too_deep = true;
    return true;
  }
  if (!node.isDictionary()) return false;
  if (node.isIndirect() && !w.seen.insert(node.getObjGen()).second) return true;
  Handle kids = node.getKey("/Kids");
  if (!kids.isArray()) {
    if (!is_widget(node)) return true;  // a field with no widget at all was pageless before: left alone
    return node.isIndirect() && w.on_pages.contains(node.getObjGen());
  }
  std::vector<Handle> kept;
  const int n = kids.getArrayNItems();
  for (int i = 0; i < n; ++i) {
    Handle kid = kids.getArrayItem(i);
    if (keep(kid, w, depth + 1)) {
      kept.push_back(kid);
    } else if (kid.isIndirect()) {
      w.gone.insert(kid.getObjGen());
    }
  }
  if (static_cast<int>(kept.size()) == n) return true;
  w.removed = true;
  if (kept.empty()) return false;
  node.replaceKey("/Kids", Handle::newArray(kept));
  return true;
}

// `holder`'s array under `key` without the entries that `gone` names.
void drop_entries(Handle holder, const char* key, const std::set<QPDFObjGen>& gone) {
  Handle array = holder.getKey(key);
  if (!array.isArray()) return;
  std::vector<Handle> kept;
  for (Handle item : array.getArrayAsVector())
    if (!item.isIndirect() || !gone.contains(item.getObjGen())) kept.push_back(item);
  if (kept.size() != static_cast<std::size_t>(array.getArrayNItems())) holder.replaceKey(key, Handle::newArray(kept));
}

}  // namespace

std::optional<std::string> without_pageless_fields(std::string_view saved, const std::optional<std::string>& password,
                                                   PassWarnings* warnings) noexcept {
  const QpdfStep steps[] = {pageless_fields_step()};
  return rewrite_with_steps(saved, steps, password, warnings);
}

QpdfStep pageless_fields_step() {
  return {"поля удалённых страниц", [](QPDF& q, NewObjects&, std::vector<QPDFObjGen>&) {
            Handle acro = q.getRoot().getKey("/AcroForm");
            Handle fields = acro.getKey("/Fields");
            if (!fields.isArray()) return false;
            Walk w;
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
              Handle annots = page.getObjectHandle().getKey("/Annots");
              if (!annots.isArray()) continue;
              for (Handle a : annots.getArrayAsVector())
                if (a.isIndirect()) w.on_pages.insert(a.getObjGen());
            }
            std::vector<Handle> kept;
            for (Handle field : fields.getArrayAsVector()) {
              if (keep(field, w, 0)) {
                kept.push_back(field);
              } else {
                w.removed = true;
                if (field.isIndirect()) w.gone.insert(field.getObjGen());
              }
            }
            if (w.too_deep || !w.removed) return false;
            acro.replaceKey("/Fields", Handle::newArray(kept));
            // The calculation order names fields too.
            drop_entries(acro, "/CO", w.gone);
            return true;
          }};
}

}  // namespace quorvan::core
