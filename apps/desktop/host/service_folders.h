#pragma once
// The folders the back-end services write to, handed to each service by its caller.
//
// Services never look at the environment: start-up resolves the folders once (AppDirs) and the
// dispatcher passes them in; tests pass folders of their own.

#include <filesystem>
#include <optional>
#include <string>

#include "apps/desktop/host/app_dirs.h"

namespace quorvan::host {

struct ServiceFolders {
  // The roaming application folder (identifier included), or none when it cannot be found.
  std::optional<std::filesystem::path> roaming_app_dir;
  // Why the roaming folder is unknown; fills the services' "not found" texts.
  std::string roaming_missing_text;
  std::filesystem::path temp_dir;      // this user's own folder in the system's temporary folder
  std::filesystem::path pictures_dir;  // where pictures become PDFs
};

ServiceFolders service_folders(const AppDirs& dirs);

}  // namespace quorvan::host
