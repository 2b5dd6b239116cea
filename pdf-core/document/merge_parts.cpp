/*
 * Hands out object numbers for a merged file and moves object text from each part into that
 * numbering. Part 0 keeps its own numbers; other parts are shifted by their offset. Failure shows
 * as none: numbers run out or a text cannot be read.
 */
#include "pdf-core/document/merge_parts.h"

#include "pdf-core/document/raw_pdf.h"

namespace quorvan::core::merge {

using std::size_t;
using std::string_view;

std::optional<std::uint32_t> Merge::number() {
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

std::optional<std::string> Merge::renumbered(size_t k, string_view text) const {
  const Part& part = parts[k];
  std::string out;
  size_t copied = 0;
  // With an offset of 100, "5 0 R" becomes "105 0 R"; a reference to a missing object becomes
  // null. Text between references is copied unchanged.
  const bool whole = raw::visit_references(text, [&](std::uint32_t n, size_t start, size_t end) {
    out.append(text.substr(copied, start - copied));
    if (part.objects.missing(n)) {
      out.append("null");
    } else if (k == 0) {
      out.append(text.substr(start, end - start));
    } else {
      out.append(ref(std::uint64_t{n} + part.offset));
    }
    copied = end;
  });
  if (!whole) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

std::optional<std::string> Merge::carried(size_t k, string_view text) {
  auto out = renumbered(k, text);
  // The original text is recorded, still in the part's own numbering.
  if (out) parts[k].starts.emplace_back(text);
  return out;
}

std::optional<string_view> Merge::resolved(size_t k, string_view v) {
  auto n = raw::reference_in(v);
  if (!n) return v;
  auto o = parts[k].objects.object(*n);
  if (!o || o->stream) return std::nullopt;
  return o->value;
}

}  // namespace quorvan::core::merge
