#pragma once
// The default-appearance string (/DA) of a form field or a text annotation: the font resource, the size and
// the colour its text is drawn in.

#include <string>

namespace quorvan::core {

struct DefaultAppearance {
  std::string font;           // resource name with its slash ("/Helv"); empty when the string names none
  double size = 0;            // 0: fit to the box
  std::string color = "0 g";  // the colour operator with its operands
};

// The last font and colour operators of `da` count, as when the string is run.
DefaultAppearance parse_default_appearance(const std::string& da);

}  // namespace quorvan::core
