/*
 * Finds annotations from object numbers instead of from the page tree. One search picks objects by
 * their offset in qpdf's table, the other maps each place where a key occurs in the raw bytes to
 * the object around it. Both pass their numbers to annotations_among, which keeps what looks like
 * an annotation and pairs it with the object to write again.
 */
#include "pdf-core/annotations/updated_annotations.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>

#include "pdf-core/syntax/raw_xref.h"

namespace quorvan::core {

namespace {

using Handle = QPDFObjectHandle;

// /Type is not asked for, since PDF makes it optional in annotations.
bool annotation_like(Handle o) { return o.isDictionary() && o.getKey("/Subtype").isName() && o.hasKey("/Rect"); }

// A compressed object (type 2) has no offset, so its object stream's decides: with 5000 bytes
// kept, an object in a stream at 6200 counts. Free entries do not.
bool after(const std::map<QPDFObjGen, QPDFXRefEntry>& xref, std::size_t kept, const QPDFXRefEntry& e) {
  if (e.getType() == 1) return static_cast<std::uint64_t>(e.getOffset()) >= kept;
  if (e.getType() == 2) {
    auto stream = xref.find(QPDFObjGen(e.getObjStreamNumber(), 0));
    return stream != xref.end() && stream->second.getType() == 1 &&
           static_cast<std::uint64_t>(stream->second.getOffset()) >= kept;
  }
  return false;
}

}  // namespace

bool written_after(const std::map<QPDFObjGen, QPDFXRefEntry>& xref, std::size_t kept, Handle object) {
  auto it = xref.find(object.getObjGen());
  return it == xref.end() || after(xref, kept, it->second);
}

namespace {

// The annotations among `objects` (of their own, or inline in a page or an array among them), each once.
std::vector<UpdatedAnnotation> annotations_among(QPDF& q, const std::vector<QPDFObjGen>& objects) {
  std::vector<UpdatedAnnotation> out;
  std::set<QPDFObjGen> seen;
  auto take = [&](Handle a, Handle holder) {
    if (!annotation_like(a)) return;
    if (a.isIndirect() && !seen.insert(a.getObjGen()).second) return;
    out.push_back({a, a.isIndirect() ? a : holder});
  };
  auto take_inline = [&](Handle annots, Handle holder) {
    if (!annots.isArray()) return;
    // Indirect items are passed over: a rewritten array may list old annotations, which count only
    // when their own object is among `objects`.
    for (Handle a : annots.getArrayAsVector())
      if (!a.isIndirect()) take(a, holder);
  };
  for (const QPDFObjGen& og : objects) {
    Handle o = q.getObject(og);
    if (o.isArray()) {
      take_inline(o, o);
    } else if (o.isDictionary() && o.getKey("/Type").isNameAndEquals("/Page")) {
      Handle annots = o.getKey("/Annots");
      take_inline(annots, annots.isIndirect() ? annots : o);
    } else {
      take(o, o);
    }
  }
  return out;
}

}  // namespace

std::vector<UpdatedAnnotation> annotations_written_after(QPDF& q, std::size_t kept) {
  const auto xref = q.getXRefTable();
  std::vector<QPDFObjGen> objects;
  for (const auto& [og, e] : xref)
    if (after(xref, kept, e)) objects.push_back(og);
  return annotations_among(q, objects);
}

std::optional<std::vector<UpdatedAnnotation>> annotations_naming(QPDF& q, std::string_view pdf, std::string_view key) {
  auto xref = raw::read_raw_xref(pdf);
  if (!xref || xref->hybrid_or_encrypted) return std::nullopt;
  // Objects by offset: a hit belongs to the last one starting before it.
  std::vector<std::pair<std::uint64_t, QPDFObjGen>> starts;
  starts.reserve(xref->rows.size());
  for (const auto& [n, row] : xref->rows) {
    // One compressed object ends the search, as a key inside it would not show in the raw bytes
    // and the result would be incomplete.
    if (row.type != 1) return std::nullopt;
    starts.emplace_back(row.field2, QPDFObjGen(static_cast<int>(n), static_cast<int>(row.field3)));
  }
  std::sort(starts.begin(), starts.end());
  std::vector<QPDFObjGen> objects;
  // `key` must not be empty, since the search advances by its length.
  for (std::size_t at = pdf.find(key); at != std::string_view::npos; at = pdf.find(key, at + key.size())) {
    // With objects at 15, 90 and 300, a hit at 120 finds 300 here, and the one before it, 90, is
    // the owner.
    auto it = std::upper_bound(starts.begin(), starts.end(), at,
                               [](std::uint64_t offset, const auto& s) { return offset < s.first; });
    if (it == starts.begin()) continue;
    const QPDFObjGen og = std::prev(it)->second;
    if (objects.empty() || objects.back() != og) objects.push_back(og);
  }
  // Hits come in offset order; sorting puts the objects in number order.
  std::sort(objects.begin(), objects.end());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  return annotations_among(q, objects);
}

}  // namespace quorvan::core
