/*
 * Checks a link and passes it to a launcher supplied by the caller, so the checks work without a
 * desktop. The text is trimmed, judged by launchable_link, and only what that returns is launched.
 * Each way to fail ends as an Unsupported error with its own text.
 */
#include "apps/desktop/host/external_links.h"

#include <gio/gio.h>

#include "base/system/on_demand_library.h"
#include "base/text/external_link.h"
#include "base/text/text_format.h"
#include "base/text/unicode.h"

namespace quorvan::host {

namespace {

core::CommandError unsupported(std::string text) {
  return {std::move(text), static_cast<std::uint8_t>(core::ErrorKind::Unsupported)};
}

}  // namespace

bool link_has_accepted_prefix(std::string_view trimmed) { return base::link_has_accepted_prefix(trimmed); }

std::expected<void, core::CommandError> open_external(std::string_view url, const LinkLauncher& launch) {
  std::string_view trimmed = base::trim_white_space(url);
  auto link = base::launchable_link(trimmed);
  if (!link) {
    // This text leaves the link out, while the other refusal quotes it, so control characters are
    // not echoed into the message.
    if (link.error() == base::LinkRefusal::Control) return std::unexpected(unsupported(kLinkControlText));
    return std::unexpected(unsupported(base::fill(kLinkRefusedText, trimmed)));
  }
  // An empty launcher and one that returns false give the same error.
  if (!launch || !launch(*link)) return std::unexpected(unsupported(kLinkFailedText));
  return {};
}

LinkLauncher system_link_launcher() {
  return [](const std::string& uri) {
    // GIO opens with the first link: the program's start does not load it (on_demand_library.h).
    static const auto launch_default = [] {
      decltype(&g_app_info_launch_default_for_uri) fn = nullptr;
      base::OnDemandLibrary(QUORVAN_LIBGIO_SONAME).bind(fn, "g_app_info_launch_default_for_uri");
      return fn;
    }();
    // The lookup runs once per process and its result is kept, so if the function was not found,
    // later links fail here too without another try.
    if (!launch_default) return false;
    GError* error = nullptr;
    gboolean ok = launch_default(uri.c_str(), nullptr, &error);
    // GLib hands ownership of the error to the caller; its text is dropped and only success or
    // failure is returned.
    if (error) g_error_free(error);
    return ok == TRUE;
  };
}

}  // namespace quorvan::host
