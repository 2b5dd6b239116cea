#pragma once
// A file's cross-reference read from its bytes: the classic tables and the cross-reference streams of every
// section from the last startxref back through /Prev, the newest entry of each object winning. For the
// passes that rewrite a file from its own bytes; anything this reader does not know gives none, and the
// caller takes the PDFium road instead. Every table here holds the rows the file's bytes list, never one
// row per number up to /Size: a file may name numbers far apart.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvan::core::raw {

// One row as a cross-reference stream holds it: type 0 free, 1 at an offset, 2 in an object stream.
struct XrefRow {
  std::uint8_t type = 0;
  std::uint64_t field2 = 0;  // offset, or the object stream's number
  std::uint32_t field3 = 0;  // generation, or the index in the object stream
};

// Rows by object number.
using NumberedRows = std::vector<std::pair<std::uint32_t, XrefRow>>;

struct RawXref {
  NumberedRows rows;                 // the objects in use (types 1 and 2), by increasing number
  std::uint64_t size = 0;            // the newest section's /Size: every number in use is below it
  std::string_view trailer;          // the newest section's trailer dictionary (a stream's dictionary)
  bool hybrid_or_encrypted = false;  // some section's trailer names /Encrypt or /XRefStm
};

// One classic table entry: its object number, offset, generation, in use.
struct TableEntry {
  std::uint32_t number = 0;
  std::uint64_t offset = 0;
  std::uint32_t gen = 0;
  bool used = false;
};

// The rows of a classic table from `p` (just past "xref") up to and past "trailer", in the order the table
// lists them; none on a malformed row.
std::optional<std::vector<TableEntry>> read_classic_table(std::string_view s, std::size_t& p);

// One section of the chain as it stands: the rows it lists (a table's free rows as type 0), each before any
// newer section overrides it, and its dictionary (a table's trailer, a stream's own).
struct XrefSection {
  std::vector<std::pair<std::uint32_t, XrefRow>> rows;
  std::string_view dict;
  bool stream = false;
};

// The section at `at`: a classic table at "xref", else a cross-reference stream object; none when it is
// damaged or of a kind not read here (a stream with another filter or predictor, a /Prev that is no number).
std::optional<XrefSection> read_xref_section(std::string_view pdf, std::size_t at);

// The rows in use of `listed`, rows as the sections list them, newest section first: of the rows of one
// number the first wins, a free one hiding older ones.
NumberedRows rows_in_use(NumberedRows listed);

// None when a section is damaged, loops, or is of a kind not read here (see read_xref_section, and a hybrid
// /XRefStm).
std::optional<RawXref> read_raw_xref(std::string_view pdf);

// The bytes of the newest revision whose section names /Encrypt, when a later update's trailer leaves it out:
// the file up to that section's own startxref and %%EOF. PDFium reads such a file as encrypted by it, qpdf
// (reading the newest trailer) as plain. None when the newest section names /Encrypt, none does, or the chain
// is not read here.
std::optional<std::string_view> revision_naming_encrypt(std::string_view pdf);

// A zlib stream's PNG-predicted rows of `columns` bytes undone in place; false on a bad filter byte or length.
bool undo_png_rows(std::string& data, std::size_t columns);

}  // namespace quorvan::core::raw
