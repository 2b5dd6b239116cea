/*
 * Gives objects their numbers in a merged file and rewrites the references in each part's texts to
 * match. New objects draw from one shared counter, while a renumbered part maps its objects by
 * slot from its own base. Text taken from a part goes through carried(), which also records the
 * objects it names as starting points for a later walk.
 */
#include "pdf-core/save/merge_parts.h"

#include "pdf-core/syntax/raw_pdf.h"

namespace quorvan::core::merge {

using std::size_t;
using std::string_view;

std::optional<std::uint32_t> Merge::number() {
  // The limit is checked before the cast, so a number handed out always fits; at the limit the
  // counter stays put.
  if (next >= raw::kMaxObjects) return std::nullopt;
  return static_cast<std::uint32_t>(next++);
}

std::optional<std::uint32_t> Merge::add(std::string text) {
  auto n = number();
  if (n) made.emplace_back(*n, std::move(text));
  return n;
}

std::string Merge::ref(std::uint64_t n) {
  std::string out;
  raw::append_number(out, n);
  out.append(" 0 R");
  return out;
}

std::uint32_t Merge::number_of(size_t k, std::uint32_t n) const {
  const Part& part = parts[k];
  if (!part.renumbered) return n;
  // With base 100, an object in slot 4 becomes 104. The part must hold the object, which
  // renumbered() checks before it asks.
  return part.base + static_cast<std::uint32_t>(part.objects.slot(n));
}

std::string Merge::ref_to(size_t k, std::uint32_t n) const {
  std::string out;
  raw::append_number(out, number_of(k, n));
  out.push_back(' ');
  // Renumbered objects take generation 0, as in ref(); a part that keeps its numbers keeps its
  // generations too.
  raw::append_number(out, parts[k].renumbered ? 0 : parts[k].objects.generation(n));
  out.append(" R");
  return out;
}

std::optional<std::string> Merge::renumbered(size_t k, string_view text, std::vector<std::uint32_t>* referenced) const {
  const Part& part = parts[k];
  raw::Splice out(text);
  const bool whole = raw::visit_references(text, [&](const raw::Reference& r) {
    // Noted under its old number and before the check for a missing object, so the list can name
    // objects the part lacks.
    if (referenced) referenced->push_back(r.number);
    if (part.objects.missing(r.number)) {
      out.replace(r.start, r.end, "null");
    } else if (part.renumbered) {
      out.replace(r.start, r.end, ref_to(k, r.number));
    }
  });
  if (!whole) return std::nullopt;
  return std::move(out).finish();
}

std::optional<std::string> Merge::carried(size_t k, string_view text) {
  // The references are noted rather than the text: the walk of what the file holds starts from them.
  std::vector<std::uint32_t>& numbers = parts[k].starts;
  const size_t before = numbers.size();
  auto out = renumbered(k, text, &numbers);
  // A text that fails midway may have added some references already; they are taken back so that
  // the walk does not start from them.
  if (!out) numbers.resize(before);
  return out;
}

// Follows one reference at most: a direct value comes back as it is, and a stream or an unreadable
// object gives none.
std::optional<string_view> Merge::resolved(size_t k, string_view v) {
  auto n = raw::reference_in(v);
  if (!n) return v;
  auto o = parts[k].objects.object(*n);
  if (!o || o->stream) return std::nullopt;
  return o->value;
}

}  // namespace quorvan::core::merge
