#pragma once
// A file's objects found in its own bytes through its cross-reference (raw_xref.h): one at an offset read
// between "n g obj" and "endobj", one in an object stream read from the stream inflated once. For the
// passes that rewrite a file from its bytes; anything this reader does not know gives none.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/memory/huge_page_buffer.h"
#include "pdf-core/syntax/raw_xref.h"

namespace quorvan::core::raw {

// Where one object's text lies: its value (for a stream, its dictionary); for one at an offset, the bytes
// from "n g obj" to "endobj", and a stream's data as it is stored.
struct Located {
  std::string_view value;
  bool stream = false;
  std::size_t start = 0, end = 0;
  std::string_view data;
};

struct ObjectStream {
  std::string_view data;    // in the reader's room for inflated streams, or the file's bytes when stored as they are
  std::string_view stored;  // the stream's data as the file stores it
  bool inflated = false;    // `data` is `stored` inflated
  std::vector<std::pair<std::uint32_t, std::size_t>> entries;  // number, start of its text in `data`
  std::size_t first = 0;
  std::string_view text(std::size_t index) const;
};

// `s` without the white space around it.
std::string_view trimmed(std::string_view s);

// An object stream's /Length stored in another object stream, whose /Length is stored in a third: past this
// many, the chain is not read.
inline constexpr int kMaxLengthChain = 4;

class RawObjects {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // `pdf` must outlive the reader; what it inflates is bounded by inflate_budget of the file's size.
  RawObjects(std::string_view pdf, RawXref xref);

  std::string_view bytes() const { return pdf_; }
  const RawXref& xref() const { return x_; }
  // The objects in use are numbered by their slot, 0 .. count() - 1, in the order of their numbers: what
  // is kept per object is kept per slot, in tables as large as the file's own.
  std::size_t count() const { return x_.rows.size(); }
  // The slot of object `n`; npos when it is not in use.
  std::size_t slot(std::uint32_t n) const;
  std::uint32_t number(std::size_t slot) const { return x_.rows[slot].first; }
  const XrefRow& row(std::size_t slot) const { return x_.rows[slot].second; }
  // The row of object `n`; null when it is not in use.
  const XrefRow* row_of(std::uint32_t n) const;
  bool missing(std::uint32_t n) const { return slot(n) == npos; }
  // The generation a reference to `n` names it by: its own at an offset, 0 in an object stream.
  std::uint32_t generation(std::uint32_t n) const;

  std::optional<Located> object(std::uint32_t n, bool length_of_stream = false);
  // The object stream `n` read; null when it is not one this reader reads.
  const ObjectStream* stream(std::uint32_t n);
  // The object stream `n` when this reader has read it already; null otherwise.
  const ObjectStream* stream_if_read(std::uint32_t n) const;

  // Readers whose inflated object streams this one takes for a stream of the same stored bytes instead of
  // inflating it again (a copy written from a file judged after the file's own reading). They must outlive
  // this reader and read no more streams meanwhile; the streams are parsed here as always.
  void inflate_like(std::vector<const RawObjects*> donors);

 private:
  std::optional<Located> at_offset(std::uint32_t n, const XrefRow& r, bool length_of_stream);
  std::optional<std::uint64_t> stream_length(std::string_view dict);
  std::unique_ptr<ObjectStream> read_stream(std::uint32_t n);
  // `z` inflated into the room below, at most `cap` bytes; none as inflate_zlib_capped gives none.
  std::optional<std::string_view> inflate_kept(std::string_view z, std::size_t cap);
  // `z` as a donor inflated it; none when no donor read a stream of those bytes.
  std::optional<std::string_view> inflated_elsewhere(std::string_view z);

  std::string_view pdf_;
  RawXref x_;
  // Slot by number when the numbers in use lie close enough together for a table no larger than theirs.
  std::vector<std::uint32_t> slot_of_;
  std::size_t budget_;
  int streams_open_ = 0;  // object streams being read, one inside another through their lengths
  // Object streams read; null for one that is not readable or is being read.
  std::unordered_map<std::uint32_t, std::unique_ptr<ObjectStream>> streams_;
  // The inflated object streams one after another, in room mapped in large pages (huge_page_buffer.h): a large
  // file's streams inflate to megabytes, each written once, and fresh small pages for them cost more than
  // inflating them.
  std::vector<base::HugePageBuffer> room_;
  std::size_t room_used_ = 0;  // of room_.back()
  std::vector<const RawObjects*> donors_;
  // The donors' inflated streams by the size of their stored bytes, made at the first stream read.
  std::unordered_multimap<std::size_t, const ObjectStream*> donated_;
  bool donated_made_ = false;
};

}  // namespace quorvan::core::raw
