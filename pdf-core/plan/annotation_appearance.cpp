/*
 * Writes the PDF drawing operators for one annotation as a string. The text opens with q and a cm
 * taken from the page geometry, so the switch can work in coordinates of the page as shown, with
 * px, py the lower-left corner and sw, sh the size. The closing Q keeps the matrix, colours and
 * line width from reaching later content.
 */
#include "pdf-core/plan/annotation_appearance.h"

#include <algorithm>

#include "base/text/number_format.h"
#include "pdf-core/annotations/annotations.h"

namespace quorvan::plan {
namespace {

std::string num(float v) { return base::pdf_number_fixed(v, 3); }

// Scales 0..255 channels to the 0..1 that rg and RG take: 255 gives 1, 51 gives 0.2.
std::string rgb(const Color& c) {
  return num(c[0] / 255.0f) + " " + num(c[1] / 255.0f) + " " + num(c[2] / 255.0f);
}

std::string line(float x0, float y0, float x1, float y1) {
  return num(x0) + " " + num(y0) + " m " + num(x1) + " " + num(y1) + " l\n";
}

}  // namespace

std::string annotation_appearance(AnnotationKind kind, const core::PageGeometry& g, float px, float py, float sw,
                                  float sh, const Color& color) {
  const core::ShownMatrix m = core::shown_to_page_matrix(g);
  std::string out = "q\n" + num(m.a) + " " + num(m.b) + " " + num(m.c) + " " + num(m.d) + " " + num(m.e) + " " +
                    num(m.f) + " cm\n";
  const std::string box = num(px) + " " + num(py) + " " + num(sw) + " " + num(sh) + " re";
  // Markup lines as thick as a text line's rule: about a fourteenth of the marked height.
  const float rule = std::clamp(sh / 14.0f, 0.5f, 4.0f);
  switch (kind) {
    case AnnotationKind::Highlight: out += rgb(color) + " rg " + box + " f\n"; break;
    case AnnotationKind::Square: {
      // Half the 1-wide stroke, so the outline stays inside the box: 20 wide at 5 becomes 19 wide
      // at 5.5. Sides of 1 or less skip it, since the size would reach zero or below.
      const float in = (sw > 1 && sh > 1) ? 0.5f : 0.0f;
      out += rgb(color) + " rg " + rgb(color) + " RG 1 w " + num(px + in) + " " + num(py + in) + " " +
             num(sw - 2 * in) + " " + num(sh - 2 * in) + " re B\n";
      break;
    }
    case AnnotationKind::Underline:
      out += rgb(color) + " RG " + num(rule) + " w\n" + line(px, py + rule, px + sw, py + rule) + "S\n";
      break;
    case AnnotationKind::Strikeout:
      out += rgb(color) + " RG " + num(rule) + " w\n" + line(px, py + sh / 2, px + sw, py + sh / 2) + "S\n";
      break;
    case AnnotationKind::Squiggly: {
      // The floor of 2 also keeps the loop advancing when sh is 0.
      const float step = std::max(2.0f, sh / 6.0f);
      out += rgb(color) + " RG " + num(rule) + " w\n" + num(px) + " " + num(py + rule) + " m\n";
      bool up = true;
      // Corners alternate high and low; a remainder shorter than a step stays undrawn. With sw 10
      // and step 4 they fall at 4 and 8.
      for (float x = px + step; x <= px + sw; x += step, up = !up) {
        out += num(x) + " " + num(py + rule + (up ? step : 0.0f)) + " l\n";
      }
      out += "S\n";
      break;
    }
    case AnnotationKind::Note: {
      // A sheet in the note's colour with three lines of "text".
      out += rgb(color) + " rg 0 0 0 RG 1 w " + num(px + 0.5f) + " " + num(py + 0.5f) + " " + num(sw - 1) + " " +
             num(sh - 1) + " re B\n";
      for (int i = 1; i <= 3; ++i) {
        const float y = py + sh * (0.25f * static_cast<float>(i));
        out += line(px + sw * 0.2f, y, px + sw * 0.8f, y);
      }
      // One S strokes all three lines, each its own subpath.
      out += "S\n";
      break;
    }
  }
  return out + "Q\n";
}

}  // namespace quorvan::plan
