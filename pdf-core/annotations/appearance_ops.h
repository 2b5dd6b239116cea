#pragma once
// Content-stream operands shared by the appearances the plan writes: numbers, colours and the page's turn.

#include <string>

#include "pdf-core/document/page_geometry.h"
#include "pdf-core/color.h"

namespace quorvan::core {

// A number with at most three decimals, as appearance operands are written.
std::string ops_number(float v);

// The three operands of an RGB colour (rg or RG).
std::string ops_rgb(const Color& c);

// "q" and the matrix that carries shown coordinates of the page into unrotated page space; the caller
// closes it with "Q".
std::string ops_shown_space(const PageGeometry& g);

}  // namespace quorvan::core
