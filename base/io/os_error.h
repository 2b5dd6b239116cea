#pragma once
// Operating-system error texts as every answer shows them.

#include <string>

namespace quorvan::base {

// "{message} (os error {code})" for an errno value.
std::string os_error_text(int err);

}  // namespace quorvan::base
