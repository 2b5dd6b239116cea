#pragma once
// A reading of a PDF's bytes that repairs nothing, the judge of every written file before it replaces its
// target: the header, the last startxref with nothing but white space after %%EOF, the cross-reference chain
// (strict_xref.h), every object in use found where its row says and parsed whole (strict_syntax.h), each
// stream ending at its /Length, every reference resolved to an object in use of that generation, and the
// catalog's page tree walked with each /Count its leaves. PDFium, poppler and mupdf forgive all of these
// when they read. Strings and streams are not decoded, only their framing checked; an encrypted file's
// object streams are not read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::core {

namespace raw {
class RawObjects;  // syntax/raw_objects.h
}

enum class ProblemKind : std::uint8_t {
  Frame,           // the header, startxref, %%EOF and what follows it
  CrossReference,  // a section of the chain, /Prev, /XRefStm, the trailer's /Size
  ObjectPlace,     // a row that does not lead to its object
  Syntax,          // an object that is not one whole value
  Stream,          // a stream's keyword, /Length and endstream
  Reference,       // a reference to an absent or free object, or to another generation
  PageTree,        // the catalog, the page tree and its counts
};

constexpr std::uint32_t kind_bit(ProblemKind k) { return 1u << static_cast<unsigned>(k); }

struct StrictProblem {
  ProblemKind kind = ProblemKind::Frame;
  std::string text;  // the first problem found, in English, for logs and tests
  // kind_bit of each kind found in the whole file, the first's among them. A file whose chain does not read
  // has every kind: nothing past it was seen.
  std::uint32_t kinds = 0;
};

// The first problem of `pdf`; none when it reads whole. Bounded by the file: each object is read once (a
// stream's indirect /Length twice), each object stream inflated once within raw_objects.h's budget. `known`:
// readings whose inflated object streams stand for streams of `pdf` stored in the same bytes
// (RawObjects::inflate_like), which are then not inflated again.
std::optional<StrictProblem> strict_check(std::string_view pdf, std::vector<const raw::RawObjects*> known = {});

// Whether `problem` shows a kind outside `kinds` (kind_bit of each).
constexpr bool has_kind_beyond(const StrictProblem& problem, std::uint32_t kinds) {
  return (problem.kinds & ~kinds) != 0;
}

}  // namespace quorvan::core
