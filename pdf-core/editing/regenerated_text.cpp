/*
 * Puts PDFium's writing of single objects into a page's content while the rest of that content
 * stays as read. For each object, with_regenerated cuts the saved page's joined content down to
 * what sets up and draws it, passes that through uncoloured, and puts the result where the
 * object's marker stands. Each round works on the text the previous one left, so a marker is
 * looked for among parts already put in. A failed step throws, and no partly replaced content is
 * returned.
 */
#include "pdf-core/editing/regenerated_text.h"

#include <set>
#include <stdexcept>
#include <utility>

#include <qpdf/Pl_QPDFTokenizer.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFTokenizer.hh>

#include "pdf-core/editing/added_objects_write.h"
#include "pdf-core/editing/xobject_kinds.h"

namespace quorvan::core {
namespace {

// Leaves out the colour operators of `drop` with their operands.
class Uncoloured : public QPDFObjectHandle::TokenFilter {
 public:
  explicit Uncoloured(std::set<std::string> drop) : drop_(std::move(drop)) {}

  void handleToken(const QPDFTokenizer::Token& token) override {
    // Operands come before their operator in PDF content, so they wait here until the operator
    // tells whether they stay.
    pending_ += token.getRawValue();
    if (token.getType() != QPDFTokenizer::tt_word) return;
    // The space keeps the neighbouring operators apart: with `rg` dropped, "q 1 0 0 rg BT" still
    // reads as q and BT.
    write(drop_.contains(token.getValue()) ? std::string(" ") : pending_);
    pending_.clear();
  }
  // What follows the last operator, such as a closing line break, has no operator to release it.
  void handleEOF() override { write(pending_); }

 private:
  std::set<std::string> drop_;
  std::string pending_;
};

std::string uncoloured(const std::string& part, const RegeneratedObject& object) {
  std::set<std::string> drop;
  // Lower case operators set the fill and upper case the stroke, so with only fill_as_read "1 0 0
  // rg 0 0 1 RG" keeps its RG.
  if (object.fill_as_read) drop.insert({"g", "rg", "k", "cs", "sc", "scn"});
  if (object.stroke_as_read) drop.insert({"G", "RG", "K", "CS", "SC", "SCN"});
  if (drop.empty()) return part;
  std::string out;
  Pl_String sink("regenerated object's content", nullptr, out);
  Uncoloured filter(std::move(drop));
  Pl_QPDFTokenizer tokens("regenerated object's colours", &filter, &sink);
  tokens.writeString(part);
  // The filter's last tokens reach `out` only once the pipeline is finished, so `out` is read
  // after this.
  tokens.finish();
  return out;
}

}  // namespace

std::string regenerated_marker(std::size_t n) { return "%regenerated object " + std::to_string(n); }

std::string with_regenerated(const std::string& content, QPDFPageObjectHelper& saved,
                             const RegeneratedObjects& regenerated, QPDFObjectHandle resources) {
  if (regenerated.objects.empty()) return content;
  QPDFObjectHandle saved_resources = saved.getAttribute("/Resources", false);
  QPDFObjectHandle xobjects =
      saved_resources.isDictionary() ? saved_resources.getKey("/XObject") : QPDFObjectHandle::newNull();
  const std::string drawn = joined_content(saved);
  const auto taken = names_in(content);
  if (!taken) throw std::runtime_error("the page's content cannot be read");
  std::string out = content;
  for (const auto& [n, regenerated_object] : regenerated.objects) {
    const std::size_t object = regenerated_object.index;
    if (object >= regenerated.kinds.size()) throw std::runtime_error("no such regenerated object");
    // PDFium's content less everything but the object: what sets it up and draws it, in page space.
    std::map<std::size_t, ContentChange> changes;
    for (std::size_t i = 0; i < regenerated.kinds.size(); ++i) {
      if (i == object) continue;
      // A path in PDF can set the clip as well as paint, so it loses its painting only; other
      // kinds go whole. With kinds Text, Path, Image and object 0, changes are 1: Unpaint and 2:
      // Drop.
      const bool path = regenerated.kinds[i] == ContentObject::Path;
      changes[i] = {path ? ContentChange::Kind::Unpaint : ContentChange::Kind::Drop, {}, {}};
    }
    auto part = rewrite_content(drawn, regenerated.kinds, changes, xobject_kinds_of(xobjects));
    if (!part) throw std::runtime_error("the regenerated object cannot be told apart");
    // The line breaks belong to the marker searched for, so that object 1 is not found inside
    // "object 12". The replacement puts both back, as a marker on the next line needs the shared
    // one to be found.
    const std::string marker = "\n" + regenerated_marker(n) + "\n";
    const auto at = out.find(marker);
    if (at == std::string::npos || out.find(marker, at + 1) != std::string::npos)
      throw std::runtime_error("the regenerated object's place is not known");
    const std::string own = uncoloured(*part, regenerated_object);
    out.replace(at, marker.size(), "\n" + carried_content(own, saved_resources, resources, *taken) + "\n");
  }
  return out;
}

}  // namespace quorvan::core
