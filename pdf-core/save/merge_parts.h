#pragma once
// The documents of a merge (merged_copy.h) as parts of one file: each read from its own bytes, one part
// keeping its own numbers and generations, every other part's objects taking numbers after those and the
// earlier renumbered parts' in the order of their own, of generation 0, every reference to them written
// anew; and the texts and entries that the joined catalog takes from it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf-core/syntax/raw_objects.h"

namespace quorvan::core::merge {

struct Part {
  Part(std::string_view bytes, raw::RawXref xref, bool keeps_numbers)
      : pdf(bytes), objects(bytes, std::move(xref)), renumbered(!keeps_numbers) {}
  std::string_view pdf;
  raw::RawObjects objects;
  bool renumbered = false;  // a part whose object of slot i takes the number `base` + i
  std::uint32_t base = 0;
  std::string_view catalog;
  std::size_t pages = 0;  // the pages it holds
  // The objects of the part copied into the merged file with what they reach, by their own numbers: those
  // the joined catalog and the page tree root lead to, and those carried texts refer to (Merge::carried).
  std::vector<std::uint32_t> starts;
  // Entries set, in the merged numbering, on objects of the part after they are renumbered.
  std::map<std::uint32_t, std::vector<std::pair<std::string, std::string>>> edits;
  // Destination names an earlier part defines, with this part's own target in the merged numbering.
  std::map<std::string, std::string> named_targets;
};

struct Merge {
  std::vector<Part> parts;
  std::uint64_t next = 0;                                   // the next number for a new object
  std::vector<std::pair<std::uint32_t, std::string>> made;  // new objects, in the merged numbering

  // A number for a new object; none past the numbers a file may use.
  std::optional<std::uint32_t> number();
  std::optional<std::uint32_t> add(std::string text);
  // `text` of part `k` in the merged numbering: a reference to a missing object becomes null. None when
  // the text ends inside a string. The numbers of the objects it refers to after `referenced`, when given.
  std::optional<std::string> renumbered(std::size_t k, std::string_view text,
                                        std::vector<std::uint32_t>* referenced = nullptr) const;
  // The same, with `text` noted as one whose references the merged file holds.
  std::optional<std::string> carried(std::size_t k, std::string_view text);
  // The value `v` of part `k`, or what it refers to; none for a stream or a missing object.
  std::optional<std::string_view> resolved(std::size_t k, std::string_view v);
  // "n 0 R" of a merged object number.
  static std::string ref(std::uint64_t n);
  // The merged number of object `n` of part `k`, which it holds; and the reference to it, with its
  // generation.
  std::uint32_t number_of(std::size_t k, std::uint32_t n) const;
  std::string ref_to(std::size_t k, std::uint32_t n) const;
};

}  // namespace quorvan::core::merge
