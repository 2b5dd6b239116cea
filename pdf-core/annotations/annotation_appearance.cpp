/*
 * Builds the content stream that draws one markup annotation. It starts from the shown-space
 * setup, adds the translucent graphics state when asked, and then appends the path and paint
 * operators for the kind. All coordinates stay in the shown page's points, because the setup at
 * the head of the stream carries the page's turn.
 */
#include "pdf-core/annotations/annotation_appearance.h"

#include <algorithm>

#include "pdf-core/annotations/appearance_ops.h"

namespace quorvan::core {
namespace {

std::string line(float x0, float y0, float x1, float y1) {
  return ops_number(x0) + " " + ops_number(y0) + " m " + ops_number(x1) + " " + ops_number(y1) + " l\n";
}

}  // namespace

std::string annotation_appearance(AnnotationKind kind, const PageGeometry& g, float px, float py, float sw, float sh,
                                  const Color& color, bool translucent) {
  std::string out = ops_shown_space(g);
  if (translucent) out += "/" + std::string(kTranslucentState) + " gs\n";
  const std::string box = ops_number(px) + " " + ops_number(py) + " " + ops_number(sw) + " " + ops_number(sh) + " re";
  // Markup lines as thick as a text line's rule: about a fourteenth of the marked height.
  const float rule = std::clamp(sh / 14.0f, 0.5f, 4.0f);
  switch (kind) {
    case AnnotationKind::Highlight:
      out += ops_rgb(color) + " rg " + box + " f\n";
      break;
    case AnnotationKind::Square: {
      // A 1 point stroke straddles its path, so half a point of inset keeps it inside the
      // rectangle. A box 10 wide is drawn 9 wide, and its ink spans exactly 10.
      const float in = (sw > 1 && sh > 1) ? 0.5f : 0.0f;
      out += ops_rgb(color) + " rg " + ops_rgb(color) + " RG 1 w " + ops_number(px + in) + " " + ops_number(py + in) +
             " " + ops_number(sw - 2 * in) + " " + ops_number(sh - 2 * in) + " re B\n";
      break;
    }
    case AnnotationKind::Underline:
      out += ops_rgb(color) + " RG " + ops_number(rule) + " w\n" + line(px, py + rule, px + sw, py + rule) + "S\n";
      break;
    case AnnotationKind::Strikeout:
      out += ops_rgb(color) + " RG " + ops_number(rule) + " w\n" + line(px, py + sh / 2, px + sw, py + sh / 2) + "S\n";
      break;
    case AnnotationKind::Squiggly: {
      // Each tooth is as wide as it is high: a mark 24 high gives steps of 4, and one under 12
      // keeps the minimum of 2.
      const float step = std::max(2.0f, sh / 6.0f);
      out +=
          ops_rgb(color) + " RG " + ops_number(rule) + " w\n" + ops_number(px) + " " + ops_number(py + rule) + " m\n";
      bool up = true;
      // Points alternate high and low, and the last falls on or before the right edge, so the
      // zigzag never runs past the mark.
      for (float x = px + step; x <= px + sw; x += step, up = !up) {
        out += ops_number(x) + " " + ops_number(py + rule + (up ? step : 0.0f)) + " l\n";
      }
      out += "S\n";
      break;
    }
    case AnnotationKind::Note: {
      // A sheet in the note's colour with three lines of "text".
      out += ops_rgb(color) + " rg 0 0 0 RG 1 w " + ops_number(px + 0.5f) + " " + ops_number(py + 0.5f) + " " +
             ops_number(sw - 1) + " " + ops_number(sh - 1) + " re B\n";
      for (int i = 1; i <= 3; ++i) {
        const float y = py + sh * (0.25f * static_cast<float>(i));
        out += line(px + sw * 0.2f, y, px + sw * 0.8f, y);
      }
      out += "S\n";
      break;
    }
  }
  return out + "Q\n";
}

}  // namespace quorvan::core
