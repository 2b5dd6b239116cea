/*
 * Answers, from one fixed table, how a catalog key travels into a composed document; the byte
 * merge's yes or no is derived from that same lookup, so a key has to be classified in one place
 * only.
 */
#include "pdf-core/save/catalog_entries.h"

#include <utility>

namespace quorvan::core {

namespace {

constexpr std::pair<std::string_view, EntryCarry> kEntries[] = {
    {"/Type", EntryCarry::PageTree},
    {"/Pages", EntryCarry::PageTree},
    {"/Outlines", EntryCarry::Outline},
    {"/Dests", EntryCarry::Destinations},
    {"/Names", EntryCarry::NameTrees},
    {"/AcroForm", EntryCarry::Form},
    {"/PageLabels", EntryCarry::PageLabels},
    {"/OCProperties", EntryCarry::Layers},
    {"/StructTreeRoot", EntryCarry::Structure},
    {"/MarkInfo", EntryCarry::FirstSource},
    {"/Lang", EntryCarry::FirstSource},
    {"/Metadata", EntryCarry::FirstSource},
    {"/ViewerPreferences", EntryCarry::FirstSource},
    {"/PageMode", EntryCarry::FirstSource},
    {"/PageLayout", EntryCarry::FirstSource},
    {"/OutputIntents", EntryCarry::FirstSource},
    {"/Extensions", EntryCarry::FirstSource},
};

}  // namespace

EntryCarry entry_carry(std::string_view key) {
  for (const auto& [name, carry] : kEntries)
    if (name == key) return carry;
  // A key the table doesn't list, /OpenAction for one, is dropped. Keys match exactly, with their
  // leading slash: "Lang" would end here too.
  return EntryCarry::Dropped;
}

bool byte_merge_carries(std::string_view key) {
  switch (entry_carry(key)) {
    case EntryCarry::PageTree:
    case EntryCarry::Outline:
    case EntryCarry::Destinations:
    case EntryCarry::NameTrees:  // the destinations' tree alone; the merge looks into /Names itself
    case EntryCarry::Form:
    case EntryCarry::PageLabels:
    case EntryCarry::FirstSource:
    case EntryCarry::Dropped:
      return true;
    // Layers and Structure come here, as would a kind newly added to the enum until it is listed
    // above.
    default:
      return false;
  }
}

}  // namespace quorvan::core
