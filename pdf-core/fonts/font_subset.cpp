/*
 * Cuts a font file down to chosen glyphs with HarfBuzz, makes the six-letter tag and prefixed name
 * for such a subset, and computes a SHA-256 digest of a font file.
 */
#include "pdf-core/fonts/font_subset.h"

#include <harfbuzz/hb-subset.h>
#include <harfbuzz/hb.h>
#include <qpdf/QPDFCryptoProvider.hh>

namespace quorvan::core {

std::optional<std::string> subset_font_file(std::span<const std::uint8_t> file, const std::set<std::uint32_t>& glyphs) {
  if (file.empty() || file.size() > UINT32_MAX) return std::nullopt;
  // HarfBuzz borrows the bytes without copying, so file must stay alive until the face is
  // destroyed below. The face holds its own reference to the blob, which is why ours can go right
  // after.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  std::optional<std::string> out;
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  // Data that is not a usable font yields an empty face rather than null, so the glyph count is
  // what reveals it.
  if (input && hb_face_get_glyph_count(face) > 0) {
    hb_set_t* keep = hb_subset_input_glyph_set(input);
    // Glyph 0 is .notdef, drawn for missing characters.
    hb_set_add(keep, 0);
    const unsigned count = hb_face_get_glyph_count(face);
    for (std::uint32_t g : glyphs)
      if (g < count) hb_set_add(keep, g);
    // Kept glyphs retain their numbers, so codes that already name glyphs by number still fit the
    // cut font.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "morx", "mort", "feat"})
      hb_set_add(drop, hb_tag_from_string(tag, 4));
    if (hb_face_t* cut = hb_subset_or_fail(face, input)) {
      hb_blob_t* bytes = hb_face_reference_blob(cut);
      unsigned length = 0;
      const char* data = hb_blob_get_data(bytes, &length);
      // Copies the bytes out before the blob that owns them is released.
      if (data && length > 0) out.emplace(data, length);
      hb_blob_destroy(bytes);
      hb_face_destroy(cut);
    }
  }
  if (input) hb_subset_input_destroy(input);
  hb_face_destroy(face);
  return out;
}

std::string subset_tag(const std::set<std::uint32_t>& glyphs, std::string_view font_name) {
  // FNV-1a: the tag only has to tell subsets apart, not resist anyone.
  std::uint64_t h = 14695981039346656037ull;
  auto mix = [&](std::uint64_t byte) { h = (h ^ byte) * 1099511628211ull; };
  for (char c : font_name) mix(static_cast<unsigned char>(c));
  // The set yields glyphs in ascending order, so equal sets give equal tags.
  for (std::uint32_t g : glyphs)
    for (int i = 0; i < 4; ++i) mix((g >> (8 * i)) & 0xff);
  std::string tag;
  // Base 26, lowest digit first: h = 27 would give "BBAAAA".
  for (int i = 0; i < 6; ++i, h /= 26) tag.push_back(static_cast<char>('A' + h % 26));
  return tag;
}

std::string subset_font_name(std::string_view tag, std::string_view name) {
  auto tagged = [](std::string_view n) {
    if (n.size() < 7 || n[6] != '+') return false;
    for (std::size_t i = 0; i < 6; ++i)
      if (n[i] < 'A' || n[i] > 'Z') return false;
    return true;
  };
  // Stops prefixes from piling up: tag "XYZABC" turns "ABCDEF+Foo" into "XYZABC+Foo".
  if (tagged(name)) name.remove_prefix(7);
  return std::string(tag) + "+" + std::string(name);
}

std::string font_file_digest(std::span<const std::uint8_t> file) {
  auto sha = QPDFCryptoProvider::getImpl();
  sha->SHA2_init(256);
  sha->SHA2_update(file.data(), file.size());
  sha->SHA2_finalize();
  return sha->SHA2_digest();
}

}  // namespace quorvan::core
