#include "pdf-core/editing/added_objects_write.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <qpdf/Pl_QPDFTokenizer.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFTokenizer.hh>

#include "pdf-core/editing/foreign_copy.h"
#include "pdf-core/editing/xobject_kinds.h"

namespace quorvan::core {
namespace {

using Handle = QPDFObjectHandle;

// Writes the names of `to` as their new ones, and leaves out every q .. Q that paints nothing: what the
// page's own objects leave behind once their painting is gone (PDFium draws each object in a q .. Q of its
// own, which puts back whatever it set).
class Tidying : public Handle::TokenFilter {
 public:
  explicit Tidying(const std::map<std::string, std::string>& to) : to_(to) {}

  void handleToken(const QPDFTokenizer::Token& token) override {
    if (token.getType() == QPDFTokenizer::tt_name) {
      auto it = to_.find(token.getValue());
      piece_ += it != to_.end() ? it->second : token.getRawValue();
      return;
    }
    piece_ += token.getRawValue();
    if (token.getType() == QPDFTokenizer::tt_word) operator_(token.getValue());
  }

  void handleEOF() override {
    for (const std::string& piece : pieces_) write(piece);
    write(piece_);
  }

 private:
  // The operator that ends the piece, with its operands and the space before them.
  void operator_(const std::string& op) {
    static const std::set<std::string> kMarks = {"Tj", "TJ", "'",   "\"",  "Do",  "sh", "f", "F",
                                                 "f*", "B",  "B*",  "b",   "b*",  "S",  "s", "BI",
                                                 "ID", "EI", "BDC", "BMC", "EMC", "MP", "DP"};
    if (op == "q") {
      open_.push_back({pieces_.size(), false});
    } else if (op == "Q" && !open_.empty()) {
      const Group group = open_.back();
      open_.pop_back();
      if (!group.paints) {
        pieces_.resize(group.first);
        piece_.clear();
        return;
      }
      if (!open_.empty()) open_.back().paints = true;
    } else if (kMarks.contains(op) && !open_.empty()) {
      open_.back().paints = true;
    }
    pieces_.push_back(std::move(piece_));
    piece_.clear();
  }

  struct Group {
    std::size_t first;  // its q's piece
    bool paints;
  };
  const std::map<std::string, std::string>& to_;
  std::vector<std::string> pieces_;
  std::string piece_;
  std::vector<Group> open_;
};

std::string tidied(const std::string& content, const std::map<std::string, std::string>& to) {
  std::string out;
  Pl_String sink("added objects' content", nullptr, out);
  Tidying tidying(to);
  Pl_QPDFTokenizer tokens("content names", &tidying, &sink);
  tokens.writeString(content);
  tokens.finish();
  return out;
}

bool same_object(Handle a, Handle b) { return a.isIndirect() && b.isIndirect() && a.getObjGen() == b.getObjGen(); }

// A name for an entry of `entries` that neither it nor `taken` holds: `name` with a number after it.
std::string free_name(Handle entries, const std::string& name, const std::set<std::string>& taken) {
  for (int n = 1;; ++n) {
    std::string candidate = name + "a" + std::to_string(n);
    if (!entries.hasKey(candidate) && !taken.contains(candidate)) return candidate;
  }
}

// The resources of the saved page that `part` names, given to `resources`: under the same name where it is
// free there (or holds the same object), under another otherwise; answers the renames.
std::map<std::string, std::string> carry_resources(Handle saved, Handle resources, const std::set<std::string>& used,
                                                   std::set<std::string> taken) {
  std::map<std::string, std::string> to;
  if (!saved.isDictionary()) return to;
  for (const std::string& type : saved.getKeys()) {
    Handle have = saved.getKey(type);
    if (!have.isDictionary()) continue;
    Handle entries = resources.getKey(type);
    if (!entries.isDictionary()) {
      entries = Handle::newDictionary();
      resources.replaceKey(type, entries);
      entries = resources.getKey(type);
    }
    for (const std::string& name : have.getKeys()) {
      if (!used.contains(name)) continue;
      Handle object = have.getKey(name);
      std::string as = name;
      if (auto it = to.find(name); it != to.end()) {
        as = it->second;
      } else if (entries.hasKey(name)) {
        if (same_object(entries.getKey(name), object)) continue;
        as = free_name(entries, name, taken);
        to[name] = as;
      }
      if (entries.hasKey(as) && !same_object(entries.getKey(as), object))
        throw std::runtime_error("a name the added objects use is taken");
      taken.insert(as);
      entries.replaceKey(as, object);
    }
  }
  return to;
}

}  // namespace

std::string joined_content(QPDFPageObjectHelper& page) {
  std::string out;
  Pl_String sink("page content", nullptr, out);
  page.pipeContents(&sink);
  return out;
}

std::string carried_content(const std::string& part, Handle saved, Handle resources,
                            const std::set<std::string>& taken) {
  const auto used = names_in(part);
  if (!used) throw std::runtime_error("the added content cannot be read");
  return tidied(part, carry_resources(saved, resources, *used, taken));
}

std::optional<Handle> contents_with_added(QPDF& out, QPDFPageObjectHelper& saved, QPDFPageObjectHelper& source,
                                          const std::string& content, const AddedObjects& added, Handle resources) {
  if (added.first > added.kinds.size()) return std::nullopt;
  Handle saved_resources = saved.getAttribute("/Resources", false);
  Handle xobjects = saved_resources.isDictionary() ? saved_resources.getKey("/XObject") : Handle::newNull();
  // The saved page's content less everything its own objects paint: what is left sets up and draws the
  // added objects as PDFium placed them, the page's own state changes on the way included.
  std::map<std::size_t, ContentChange> changes;
  for (std::size_t i = 0; i < added.first; ++i) {
    const bool path = added.kinds[i] == ContentObject::Path;
    changes[i] = {path ? ContentChange::Kind::Unpaint : ContentChange::Kind::Drop, {}, {}};
  }
  auto part = rewrite_content(joined_content(saved), added.kinds, changes, xobject_kinds_of(xobjects));
  if (!part) return std::nullopt;
  const auto own = names_in(content);
  if (!own || !names_in(*part)) return std::nullopt;

  Handle contents = Handle::newArray();
  contents.appendItem(Handle::newStream(&out, "q\n"));
  // An empty stream is left out: qpdf writes it compressed as no bytes at all, which mupdf reads as a cut
  // stream.
  if (added.as_read) {
    for (Handle stream : source.getPageContents())
      if (stream.getRawStreamData()->getSize() > 0) contents.appendItem(foreign_copy(out, stream));
  } else if (!content.empty()) {
    contents.appendItem(Handle::newStream(&out, content));
  }
  contents.appendItem(Handle::newStream(&out, "\nQ\n"));
  contents.appendItem(Handle::newStream(&out, carried_content(*part, saved_resources, resources, *own)));
  return contents;
}

}  // namespace quorvan::core
