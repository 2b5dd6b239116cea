/*
 * Turns an errno value into text, so that ENOENT reads "No such file or directory (os error 2)".
 */
#include "base/io/os_error.h"

#include <system_error>

#include "base/text/text_format.h"

namespace quorvan::base {

std::string os_error_text(int err) { return fill("{} (os error {})", std::generic_category().message(err), err); }

}  // namespace quorvan::base
