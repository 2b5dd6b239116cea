#pragma once
// How each entry of a source's catalog reaches a document composed of its pages: the one table both the
// carry onto PDFium's composed files (catalog_carry.h) and the merge written from the files' bytes
// (merged_copy.h) go by.

#include <string_view>

namespace quorvan::core {

enum class EntryCarry {
  PageTree,      // /Type, /Pages: the output's own
  Outline,       // the entries whose pages survive, the sources' in turn
  Destinations,  // /Dests: the names whose pages survive
  NameTrees,     // /Names: /Dests as above, every other tree (attachments among them) merged by name
  Form,          // the fields whose widgets survive, the resources of all
  PageLabels,    // each output page keeps the label it had
  Layers,        // /OCProperties: the groups of all, the default configuration's lists joined
  Structure,     // /StructTreeRoot: the trees under one root, the parent tree renumbered
  FirstSource,   // the value of the first source that has one
  Dropped,       // names what only its own document means (actions, signatures' permissions, threads)
};

EntryCarry entry_carry(std::string_view key);

// Whether the merge written from the files' bytes carries the entry `key` as entry_carry says (of /Names,
// the destinations' tree alone); a source with another entry takes PDFium's road, where the carry does.
bool byte_merge_carries(std::string_view key);

}  // namespace quorvan::core
