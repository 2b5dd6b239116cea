#pragma once
// The program's one built-in configuration: identity, the window, the page's policy and
// permissions, the update service and the embedded files. Fixed at build time.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/config/asset_table.h"

namespace quorvan::config {

struct Identity {
  std::string product_name;  // also the window's first title
  std::string version;
  std::string identifier;  // names the application-data folders
  std::string package_name;
  std::string description;
};

struct WindowConfig {
  std::string label;  // the permissions are granted to the window of this label
  std::string page;   // path inside the app's origin
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool centred = true;
  bool resizable = true;
  bool file_drops = true;  // dropped files reach the page with their paths
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // tried in order; "{{target}}" is filled in per platform
  std::string public_key_base64;       // base64 of a minisign public-key file
  std::string target;                  // what "{{target}}" becomes here
};

// Operations of the shell's services the page may call, as "service:operation".
struct Permissions {
  std::vector<std::string> granted;
  bool allows(std::string_view op) const;
};

struct AppConfig {
  Identity identity;
  WindowConfig window;
  std::string content_security_policy;
  Permissions permissions;
  UpdaterConfig updater;
  AssetTable assets;
  std::vector<std::uint8_t> window_icon_rgba;  // 32 x 32, rows top first
  std::string origin;                          // "quorvan://app"
};

// The configuration with the given embedded files. Fails when the files lack the page.
std::expected<AppConfig, std::string> build_app_config(AssetTable assets);

// The content-security policy directives joined by "; ".
std::string content_security_policy();

// 32 x 32 RGBA: a dark rounded square, a red sheet with a folded corner and a grey bar.
std::vector<std::uint8_t> window_icon_rgba();

}  // namespace quorvan::config
