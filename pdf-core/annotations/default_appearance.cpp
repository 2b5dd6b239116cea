/*
 * Splits the string at white space and scans it once, a later operator overwriting what an earlier
 * one set.
 */
#include "pdf-core/annotations/default_appearance.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace quorvan::core {

DefaultAppearance parse_default_appearance(const std::string& da) {
  DefaultAppearance out;
  std::istringstream in(da);
  std::vector<std::string> tokens;
  for (std::string t; in >> t;) tokens.push_back(t);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& op = tokens[i];
    if (op == "Tf" && i >= 2) {
      out.font = tokens[i - 2];
      out.size = std::atof(tokens[i - 1].c_str());
    }
    // An operator with too few tokens before it is passed over. For "0 0 1 rg" the copy takes
    // tokens 0 to 3, operator included.
    const std::size_t operands = op == "g" ? 1 : op == "rg" ? 3 : op == "k" ? 4 : 0;
    if (operands && i >= operands) {
      out.color.clear();
      for (std::size_t k = i - operands; k <= i; ++k) out.color += (out.color.empty() ? "" : " ") + tokens[k];
    }
  }
  return out;
}

}  // namespace quorvan::core
