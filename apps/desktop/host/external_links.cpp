#include "apps/desktop/host/external_links.h"

#include <gio/gio.h>

#include "base/text/text_format.h"
#include "pdf-core/fonts/font_text.h"

namespace quorvan::host {

namespace {

core::CommandError unsupported(std::string text) {
  return {std::move(text), static_cast<std::uint8_t>(core::ErrorKind::Unsupported)};
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// C0 and C1 controls and DEL: a launcher or a handler may split a link at any of them.
bool has_control_character(std::string_view utf8) {
  for (char32_t c : core::decode_utf8_lossy(utf8)) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true;
  }
  return false;
}

}  // namespace

bool link_has_accepted_prefix(std::string_view trimmed) {
  for (std::string_view prefix : {"http://", "https://", "mailto:"}) {
    if (trimmed.size() > prefix.size() && ascii_iequal(trimmed.substr(0, prefix.size()), prefix)) {
      return true;
    }
  }
  return false;
}

std::expected<void, core::CommandError> open_external(std::string_view url, const LinkLauncher& launch) {
  std::string_view trimmed = core::trim_unicode_white_space(url);
  if (!link_has_accepted_prefix(trimmed)) {
    return std::unexpected(unsupported(base::fill(kLinkRefusedText, trimmed)));
  }
  if (has_control_character(trimmed)) return std::unexpected(unsupported(kLinkControlText));
  if (!launch || !launch(std::string(trimmed))) return std::unexpected(unsupported(kLinkFailedText));
  return {};
}

LinkLauncher system_link_launcher() {
  return [](const std::string& uri) {
    GError* error = nullptr;
    gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return ok == TRUE;
  };
}

}  // namespace quorvan::host
