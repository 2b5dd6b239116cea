/*
 * Builds a changed copy of a composite font by copying only the dictionaries on the way to /W, so
 * the original keeps its widths, and returns a direct Type0 dictionary whose new descendant
 * already belongs to the file.
 */
#include "pdf-core/fonts/font_widths.h"

#include <optional>

#include <qpdf/QPDF.hh>

namespace quorvan::core {

using Handle = QPDFObjectHandle;

std::optional<Handle> font_with_widths(Handle font, const std::map<unsigned, double>& widths) {
  if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type0")) return std::nullopt;
  Handle descendants = font.getKey("/DescendantFonts");
  if (!descendants.isArray() || descendants.getArrayNItems() != 1) return std::nullopt;
  Handle cid_font = descendants.getArrayItem(0);
  QPDF* file = font.getOwningQPDF();
  if (!cid_font.isDictionary() || !file) return std::nullopt;
  Handle w = cid_font.getKey("/W");
  if (!w.isNull() && !w.isArray()) return std::nullopt;
  // qpdf handles share their object, so appending to the old array would change the original font
  // too.
  Handle given = Handle::newArray();
  if (w.isArray())
    for (Handle item : w.getArrayAsVector()) given.appendItem(item);
  // Runs of consecutive CIDs share one array.
  for (auto it = widths.begin(); it != widths.end();) {
    Handle run = Handle::newArray();
    // Widths {5: 500, 6: 600, 9: 250} append 5 [500 600] 9 [250].
    const unsigned first = it->first;
    unsigned next = first;
    for (; it != widths.end() && it->first == next; ++it, ++next) run.appendItem(Handle::newReal(it->second, 3));
    given.appendItem(Handle::newInteger(first));
    given.appendItem(run);
  }
  Handle descendant = cid_font.shallowCopy();
  descendant.replaceKey("/W", given);
  Handle out = font.shallowCopy();
  out.replaceKey("/DescendantFonts", Handle::newArray({file->makeIndirectObject(descendant)}));
  return out;
}

}  // namespace quorvan::core
