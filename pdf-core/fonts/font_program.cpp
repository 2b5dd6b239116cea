/*
 * Decides which kind of outlines a font file holds and writes the matching program stream and keys
 * into the two PDF dictionaries it is given.
 */
#include "pdf-core/fonts/font_program.h"

#include <string>

#include "pdf-core/fonts/font_file.h"

namespace quorvan::core {

using Handle = QPDFObjectHandle;

bool has_cff_outlines(std::span<const std::uint8_t> file) {
  if (file.size() >= 4 && file[0] == 'O' && file[1] == 'T' && file[2] == 'T' && file[3] == 'O') return true;
  // A collection starts with "ttcf", not "OTTO", so its first face is judged here by its tables.
  return find_font_table(file, "CFF ") && !find_font_table(file, "glyf");
}

bool embed_font_program(NewObjects& made, Handle cid_font, Handle descriptor, std::span<const std::uint8_t> file) {
  const bool cff = has_cff_outlines(file);
  std::span<const std::uint8_t> program = file;
  if (cff) {
    const auto table = find_font_table(file, "CFF ");
    // Must come before the first change to the dictionaries, so that false leaves them as they
    // were.
    if (!table || table->length == 0) return false;
    program = file.subspan(table->offset, table->length);
  }
  Handle stream = made.stream(std::string(reinterpret_cast<const char*>(program.data()), program.size()));
  // The earlier program may be of the other kind and so sit under another key than the new one.
  for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"}) descriptor.removeKey(key);
  if (cff) {
    stream.getDict().replaceKey("/Subtype", Handle::newName("/CIDFontType0C"));
    descriptor.replaceKey("/FontFile3", stream);
    cid_font.replaceKey("/Subtype", Handle::newName("/CIDFontType0"));
    cid_font.removeKey("/CIDToGIDMap");
  } else {
    stream.getDict().replaceKey("/Length1", Handle::newInteger(static_cast<long long>(program.size())));
    descriptor.replaceKey("/FontFile2", stream);
    cid_font.replaceKey("/Subtype", Handle::newName("/CIDFontType2"));
    cid_font.replaceKey("/CIDToGIDMap", Handle::newName("/Identity"));
  }
  return true;
}

}  // namespace quorvan::core
