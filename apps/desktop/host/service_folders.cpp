/*
 * Copies the resolved folders out of AppDirs and, when the roaming one is absent, records the
 * reason as text.
 */
#include "apps/desktop/host/service_folders.h"

namespace quorvan::host {

ServiceFolders service_folders(const AppDirs& dirs) {
  ServiceFolders f;
  f.roaming_app_dir = dirs.roaming_app_dir();
  if (!f.roaming_app_dir) f.roaming_missing_text = "не заданы ни XDG_DATA_HOME, ни HOME";
  f.temp_dir = dirs.private_temp();
  f.pictures_dir = dirs.pictures_dir();
  return f;
}

}  // namespace quorvan::host
