/*
 * Copies only the levels it changes: the outer dictionary, then its /Font, then each font given
 * widths.
 */
#include "pdf-core/editing/font_copies.h"

#include <stdexcept>

#include <qpdf/QPDF.hh>

#include "pdf-core/fonts/font_widths.h"

namespace quorvan::core {

using Handle = QPDFObjectHandle;

Handle with_font_copies(Handle resources, const std::map<std::string, FontCopy>& added) {
  Handle out = resources.isDictionary() ? resources.shallowCopy() : Handle::newDictionary();
  // With nothing to add, a missing /Font is no error.
  if (added.empty()) return out;
  Handle fonts = out.getKey("/Font");
  if (!fonts.isDictionary()) throw std::runtime_error("no /Font to copy from");
  fonts = fonts.shallowCopy();
  for (const auto& [name, copy] : added) {
    if (fonts.hasKey(name)) throw std::runtime_error("font name taken: " + name);
    Handle source = fonts.getKey(copy.of);
    auto font = font_with_widths(source, copy.widths);
    // The copy becomes an indirect object of its source's file, so a source without an owning file
    // is refused.
    QPDF* file = source.getOwningQPDF();
    if (!font || !file) throw std::runtime_error("font not copied: " + copy.of);
    fonts.replaceKey(name, file->makeIndirectObject(*font));
  }
  // Until this step `out` still refers to the original /Font dictionary.
  out.replaceKey("/Font", fonts);
  return out;
}

}  // namespace quorvan::core
