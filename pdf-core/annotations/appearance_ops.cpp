/*
 * Turns numbers, colours and a page's matrix into content-stream text, all of it through the same
 * three-decimal formatter.
 */
#include "pdf-core/annotations/appearance_ops.h"

#include "base/text/number_format.h"
#include "pdf-core/annotations/annotations.h"

namespace quorvan::core {

std::string ops_number(float v) { return base::pdf_number_fixed(v, 3); }

// Channels of 0 to 255 are scaled to the 0 to 1 of PDF, so 51 becomes 0.2.
std::string ops_rgb(const Color& c) {
  return ops_number(c[0] / 255.0f) + " " + ops_number(c[1] / 255.0f) + " " + ops_number(c[2] / 255.0f);
}

std::string ops_shown_space(const PageGeometry& g) {
  const ShownMatrix m = shown_to_page_matrix(g);
  return "q\n" + ops_number(m.a) + " " + ops_number(m.b) + " " + ops_number(m.c) + " " + ops_number(m.d) + " " +
         ops_number(m.e) + " " + ops_number(m.f) + " cm\n";
}

}  // namespace quorvan::core
