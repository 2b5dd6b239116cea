/*
 * Builds the resources of a live-edited page in two layers: the opacity states go in first, then
 * the font copies onto that result.
 */
#include "pdf-core/editing/live_resources.h"

#include "pdf-core/editing/font_copies.h"
#include "pdf-core/editing/opacity_states.h"

namespace quorvan::core {

QPDFObjectHandle with_live_additions(QPDFObjectHandle resources, const std::map<std::string, ContentAlpha>& states,
                                     const std::map<std::string, FontCopy>& copies) {
  return with_font_copies(with_opacity_states(resources, states), copies);
}

}  // namespace quorvan::core
