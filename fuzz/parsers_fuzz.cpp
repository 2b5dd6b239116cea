// The hand-written parsers, one chosen by the first byte: the rotation pre-scan and the page tree's boxes, the font
// tables, the picture decoder, the post-passes over saved bytes (the button-state repair, the object-stream packing,
// the copy that keeps some pages, the merge of whole documents), and the strict reading that judges
// written files.

#include <span>
#include <string>
#include <string_view>

#include "apps/desktop/host/image_decode.h"
#include "fuzz/fuzz_target.h"
#include "pdf-core/save/kept_pages_copy.h"
#include "pdf-core/save/merged_copy.h"
#include "pdf-core/save/object_streams.h"
#include "pdf-core/syntax/raw_page_boxes.h"
#include "pdf-core/syntax/rotation_scan.h"
#include "pdf-core/save/strict_reading.h"
#include "pdf-core/fonts/font_file.h"
#include "pdf-core/forms/button_state_repair.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  switch (data[0] % 5) {
    case 0:
      quorvan::core::scan_for_rotation(text);
      (void)quorvan::core::raw::page_boxes(text);
      break;
    case 1:
      (void)quorvan::core::missing_glyphs_in_font(bytes, "A\u044f\u0436\u20ac 1");
      if (auto name = quorvan::core::find_font_table(bytes, "name")) {
        (void)quorvan::core::font_family_name(bytes.subspan(name->offset, name->length));
      }
      if (auto cmap = quorvan::core::find_font_table(bytes, "cmap")) {
        (void)quorvan::core::font_has_cyrillic(bytes.subspan(cmap->offset, cmap->length));
      }
      break;
    case 2:
      (void)quorvan::host::decode_picture(bytes, 64ull << 20);
      break;
    case 3: {
      std::string copy(text);
      (void)quorvan::core::fix_button_states(copy);
      (void)quorvan::core::button_states_unresolved(text);
      (void)quorvan::core::pack_object_streams(text);
      constexpr std::uint32_t kKeep[] = {0, 2};
      (void)quorvan::core::copy_keeping_pages(text, kKeep, 3);
      // The same bytes as the first document and as a later one (renumbered), of 1 to 8 pages.
      const std::size_t pages = 1 + (data[0] / 5) % 8;
      const quorvan::core::MergedSource both[] = {{text, pages}, {text, pages}};
      (void)quorvan::core::merge_whole_documents(both);
      break;
    }
    case 4:
      (void)quorvan::core::strict_check(text);
      break;
  }
  return 0;
}
