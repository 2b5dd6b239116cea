#pragma once
// The rules for a link handed to the desktop: web and mail links only, no control characters, and
// a mail link without the parameters some mail programs read as files to attach.

#include <expected>
#include <string>
#include <string_view>

namespace quorvan::base {

enum class LinkRefusal {
  Kind,     // not http://, https:// or mailto: with something after it
  Control,  // a C0 or C1 control or DEL, where a launcher or handler may split the link
};

// True for "http://", "https://" or "mailto:" (ASCII case ignored) with something after it.
bool link_has_accepted_prefix(std::string_view link);

// The link as it may be launched: unchanged, but a mailto: link loses its "attach" and "attachment"
// parameters (ASCII case ignored).
std::expected<std::string, LinkRefusal> launchable_link(std::string_view link);

}  // namespace quorvan::base
