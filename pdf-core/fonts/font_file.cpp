/*
 * Finds tables in a font file held in memory and answers from them which characters of a text the
 * font lacks, what its family is called and whether it covers Russian letters.
 * missing_glyphs_in_font locates the cmap itself through find_font_table, while font_family_name
 * and font_has_cyrillic take the bytes of a table already cut out. read_at is the one function
 * that touches the disk and knows nothing of fonts. Offsets are held in 64 bits, so sums of the
 * font's 16- and 32-bit numbers cannot wrap before they are compared with the size.
 */
#include "pdf-core/fonts/font_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "base/bytes/big_endian.h"
#include "pdf-core/fonts/font_cmap.h"
#include "base/text/unicode.h"

namespace quorvan::core {

namespace {

using base::be16;
using base::be32;

// Has no bounds test of its own: the caller must know that at + 4 lies within b and that tag holds
// four characters.
bool has_tag(std::span<const std::uint8_t> b, std::uint64_t at, std::string_view tag) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (b[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
  }
  return true;
}

// UTF-16BE of `units` code units at `at`; none on an unpaired surrogate.
std::optional<std::u32string> decode_utf16be(std::span<const std::uint8_t> b, std::uint64_t at, std::uint64_t units) {
  std::u32string out;
  out.reserve(units);
  for (std::uint64_t i = 0; i < units; ++i) {
    const char32_t u = be16(b, at + 2 * i);
    if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units) return std::nullopt;
      const char32_t lo = be16(b, at + 2 * (i + 1));
      if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra ++i then steps over
      // the low half.
      out += 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      ++i;
      continue;
    }
    out += u;
  }
  return out;
}

bool all_white_space(const std::u32string& s) {
  for (char32_t c : s) {
    if (!base::is_white_space(c)) return false;
  }
  return true;
}

std::string to_utf8(const std::u32string& s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) base::append_utf8(out, c);
  return out;
}

}  // namespace

std::optional<FontTableRange> find_font_table(std::span<const std::uint8_t> file, std::string_view tag) {
  if (tag.size() != 4) return std::nullopt;
  const std::uint64_t len = file.size();
  if (len < 4) return std::nullopt;
  std::uint64_t face = 0;
  if (has_tag(file, 0, "ttcf")) {
    if (len < 16) return std::nullopt;
    face = be32(file, 12);
  }
  if (face + 6 > len) return std::nullopt;
  // Covers only the tag reads: with 40 bytes from the face on, 40 / 16 = 2 records are tried, at
  // 12 and 28, and the second tag ends at 32. That record would end at 44, hence the separate test
  // after a match.
  const std::uint64_t examined = std::min<std::uint64_t>(be16(file, face + 4), (len - face) / 16);
  for (std::uint64_t i = 0; i < examined; ++i) {
    const std::uint64_t rec = face + 12 + 16 * i;
    if (!has_tag(file, rec, tag)) continue;
    if (rec + 16 > len) return std::nullopt;
    const std::uint64_t offset = be32(file, rec + 8);
    const std::uint64_t length = be32(file, rec + 12);
    if (offset + length > len) return std::nullopt;
    return FontTableRange{offset, length};
  }
  return std::nullopt;
}

Result<std::string> missing_glyphs_in_font(std::span<const std::uint8_t> file, std::string_view text) {
  const auto cmap = find_font_table(file, "cmap");
  if (!cmap) return fail(CoreError::malformed(kFontNoCmapText));
  const CodePointSet set = cmap_code_points(file.subspan(cmap->offset, cmap->length));
  if (set.empty()) return fail(CoreError::malformed(kFontBadCmapText));

  std::string out;
  std::unordered_set<char32_t> named;
  for (char32_t c : base::utf8_to_u32(text)) {
    if (base::is_white_space(c) || set.contains(c)) continue;
    if (named.insert(c).second) base::append_utf8(out, c);
  }
  return out;
}

std::optional<std::string> font_family_name(std::span<const std::uint8_t> table) {
  const std::uint64_t len = table.size();
  if (len < 6) return std::nullopt;
  const std::uint64_t records = be16(table, 2);
  const std::uint64_t storage = be16(table, 4);
  std::optional<std::string> full_name;
  for (std::uint64_t i = 0; i < records; ++i) {
    const std::uint64_t rec = 6 + 12 * i;
    // The name id ends at rec + 8, which is 12 * i + 14; the rest of the record is tested only for
    // the ids that matter.
    if (12 * i + 14 > len) return std::nullopt;
    const std::uint16_t name_id = be16(table, rec + 6);
    if (name_id != 1 && name_id != 4) continue;
    if (12 * i + 18 > len) return std::nullopt;
    const std::uint64_t length = be16(table, rec + 8);
    const std::uint64_t at = storage + be16(table, rec + 10);
    // A broken record with id 1 or 4 ends the reading with none, even if a full name was found
    // earlier.
    if (at + length > len) return std::nullopt;

    const std::uint16_t platform = be16(table, rec);
    const std::uint16_t encoding = be16(table, rec + 2);
    std::u32string decoded;
    if (platform == 0 || platform == 3) {
      auto s = decode_utf16be(table, at, length / 2);
      if (!s) return std::nullopt;
      decoded = std::move(*s);
    } else if (platform == 1 && encoding == 0) {
      for (std::uint64_t k = 0; k < length; ++k) decoded += static_cast<char32_t>(table[at + k]);
    } else {
      continue;
    }
    if (all_white_space(decoded)) continue;
    if (name_id == 1) return to_utf8(decoded);
    // Id 4 is a fallback, so the loop goes on looking for a usable id 1.
    if (!full_name) full_name = to_utf8(decoded);
  }
  return full_name;
}

bool font_has_cyrillic(std::span<const std::uint8_t> cmap_table) {
  const CodePointSet set = cmap_code_points(cmap_table);
  // U+0410 and U+044F are the ends of the main Russian range; Ё and ё lie outside it and need
  // their own test.
  for (std::uint32_t c : {0x0410u, 0x044Fu, 0x0401u, 0x0451u, 0x0429u, 0x042Au}) {
    if (!set.contains(c)) return false;
  }
  return true;
}

Result<std::vector<std::uint8_t>> read_at(int fd, std::uint64_t offset, std::uint64_t n) {
  if (n == 0) return std::vector<std::uint8_t>{};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(CoreError::io_errno(errno));
  // Refuse before allocating: a count beyond the file's end can never be read in full.
  const std::uint64_t size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  // Testing offset first keeps size - offset from wrapping: with size 100 and offset 90, n = 20
  // fails because 20 > 10.
  if (offset > size || n > size - offset) return fail(CoreError::io(kFileEndsEarlyText));

  std::vector<std::uint8_t> out(n);
  std::uint64_t done = 0;
  while (done < n) {
    const std::uint64_t want = std::min<std::uint64_t>(n - done, std::uint64_t{1} << 30);
    const ssize_t got = ::pread(fd, out.data() + done, want, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(CoreError::io_errno(errno));
    }
    // The size was checked above, so the file has shrunk since; without this return the loop would
    // never end.
    if (got == 0) return fail(CoreError::io(kFileEndsEarlyText));
    done += static_cast<std::uint64_t>(got);
  }
  return out;
}

}  // namespace quorvan::core
