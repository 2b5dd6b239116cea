#pragma once
// The catalog entries that a composed document joins from its sources rather than takes from one
// (catalog_entries.h): page labels, layers, name trees and the structure tree, read and made with qpdf's
// library. Each source's objects go through the copy of the caller, which maps the source's pages and
// annotations to the output's.

// qpdf's handles are shared pointers throughout.
#define POINTERHOLDER_TRANSITION 4

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include <qpdf/QPDF.hh>

namespace quorvan::core::joins {

using Handle = QPDFObjectHandle;
using Copy = std::function<Handle(Handle)>;

// One source's value of the entry being joined, with the copy into the output.
struct Part {
  Handle value;
  Copy copy;
};

// The label page `page` of `pdf` shows, as a label dictionary (/S, /P, /St) of that page alone: a
// document without labels numbers its pages from 1.
Handle label_of(QPDF& pdf, long long page);

// A /PageLabels number tree giving output page i the label `labels[i]`; null when none is needed (every
// page numbered from 1 in order).
Handle joined_page_labels(std::span<Handle> labels);

// One /OCProperties: every part's groups, the first part's default configuration with the others' /ON,
// /OFF, /Order, /RBGroups and /Locked appended.
Handle joined_layers(std::span<Part> parts);

// The trees of a /Names dictionary other than /Dests merged into `names`: a name two parts hold keeps the
// first's value, an attachment of a later part under the same name takes a numbered name of its own.
// `indirect` makes an object of the output of a value.
void join_name_trees(Handle names, std::span<Part> parts, const Copy& indirect);

// One /StructTreeRoot holding every part's tree: its kids under `root` (the caller's copies map each
// part's own root to it), the parent trees in one, each part's keys moved on by its entry of `offsets`.
void join_structure(Handle root, std::span<Part> parts, std::vector<long long>& offsets, const Copy& indirect);

}  // namespace quorvan::core::joins
