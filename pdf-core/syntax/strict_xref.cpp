#include "pdf-core/syntax/strict_xref.h"

#include <set>
#include <vector>

#include "base/text/text_format.h"
#include "pdf-core/pdf/syntax_chars.h"
#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/syntax/strict_syntax.h"

namespace quorvan::core::strict {
namespace {

using std::size_t;
using std::string_view;

// More sections than any editor appends; past it the chain is taken as a loop.
constexpr int kMaxSections = 512;

// Whether the cross-reference stream whose dictionary `dict` ends at `p` ends at its /Length, a direct number:
// its object need not be one of the rows, so the objects' own reading may never see it.
std::expected<void, std::string> stream_framing(string_view pdf, size_t p, string_view dict) {
  auto q = keyword_end(pdf, p, "stream");
  if (!q) return std::unexpected(std::string("no stream after its dictionary"));
  if (pdf.substr(*q).starts_with("\r\n")) {
    *q += 2;
  } else if (pdf.substr(*q).starts_with("\n")) {
    *q += 1;
  } else {
    return std::unexpected(std::string("\"stream\" is not followed by an end of line"));
  }
  const auto length = raw::integer_value(dict, "/Length");
  if (!length || *length > pdf.size() - *q)
    return std::unexpected(std::string("its /Length is no number within the file"));
  size_t e = *q + static_cast<size_t>(*length);
  while (e < pdf.size() && core::pdf::is_pdf_space(pdf[e])) ++e;
  if (!pdf.substr(e).starts_with("endstream")) {
    return std::unexpected(base::fill("/Length {} does not end at endstream", *length));
  }
  return {};
}

// The section that starts exactly at `at` with its dictionary whole, a stream's data ending at its /Length.
std::expected<raw::XrefSection, std::string> section_at(string_view pdf, std::uint64_t at, size_t end) {
  if (at >= end) return std::unexpected(base::fill("a cross-reference offset {} lies past the last startxref", at));
  const size_t p = static_cast<size_t>(at);
  const bool table = pdf.substr(p).starts_with("xref");
  if (!table && !(pdf[p] >= '0' && pdf[p] <= '9')) {
    return std::unexpected(base::fill("no cross-reference section at offset {}", at));
  }
  auto section = raw::read_xref_section(pdf, p);
  if (!section) return std::unexpected(base::fill("the cross-reference section at offset {} is not whole", at));
  const size_t dict_at = static_cast<size_t>(section->dict.data() - pdf.data());
  auto whole = value_end(pdf, dict_at, [](std::uint32_t, std::uint32_t) {});
  if (!whole) return std::unexpected(base::fill("the cross-reference section at offset {}: {}", at, whole.error()));
  if (section->stream) {
    if (auto framing = stream_framing(pdf.substr(0, end), *whole, section->dict); !framing) {
      return std::unexpected(base::fill("the cross-reference stream at offset {}: {}", at, framing.error()));
    }
  }
  return std::move(*section);
}

class Chain {
 public:
  explicit Chain(raw::RawXref& x) : x_(x) {}

  void start(string_view trailer, std::uint64_t size) {
    x_.trailer = trailer;
    x_.size = size;
  }
  // Takes the rows of `rows` that `take` accepts, below any a newer section gave.
  template <class F>
  void fill(const raw::XrefSection& s, F&& take) {
    for (const auto& [number, row] : s.rows)
      if (number < x_.size && take(row)) listed_.emplace_back(number, row);
  }
  // The rows in use, the first one taken of each number.
  void finish() { x_.rows = raw::rows_in_use(std::move(listed_)); }

 private:
  raw::RawXref& x_;
  raw::NumberedRows listed_;
};

}  // namespace

std::expected<raw::RawXref, std::string> read_chain(string_view pdf, std::uint64_t startxref, size_t end) {
  raw::RawXref x;
  Chain chain(x);
  std::set<std::uint64_t> seen;
  std::optional<std::uint64_t> at = startxref;
  for (int n = 0; at; ++n) {
    if (n == kMaxSections || !seen.insert(*at).second) {
      return std::unexpected(base::fill("the /Prev chain comes back to offset {}", *at));
    }
    auto section = section_at(pdf, *at, end);
    if (!section) return std::unexpected(std::move(section.error()));
    if (n == 0) {
      auto size = raw::integer_value(section->dict, "/Size");
      if (!size || *size > raw::kMaxObjects + 1) return std::unexpected(std::string("the trailer has no usable /Size"));
      chain.start(section->dict, *size);
    }
    const auto in_use = [](const raw::XrefRow& r) { return r.type != 0; };
    const auto any = [](const raw::XrefRow&) { return true; };
    // A hybrid table marks the objects of its stream free for readers of tables alone: the stream's rows come
    // after the table's rows in use, before its free ones.
    if (auto stm = raw::dict_value(section->dict, "/XRefStm"); stm && !section->stream) {
      auto offset = raw::integer_value(section->dict, "/XRefStm");
      if (!offset || !seen.insert(*offset).second) return std::unexpected(std::string("a /XRefStm is no new offset"));
      auto hidden = section_at(pdf, *offset, end);
      if (!hidden || !hidden->stream) {
        return std::unexpected(base::fill("no cross-reference stream at the /XRefStm offset {}", *offset));
      }
      x.hybrid_or_encrypted = true;
      chain.fill(*section, in_use);
      chain.fill(*hidden, any);
    }
    chain.fill(*section, any);
    at = raw::integer_value(section->dict, "/Prev");
  }
  chain.finish();
  if (raw::dict_value(x.trailer, "/Encrypt")) x.hybrid_or_encrypted = true;
  return x;
}

}  // namespace quorvan::core::strict
