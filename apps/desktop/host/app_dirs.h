#pragma once
// The application-data folders of the program and the files kept in them.
//
// The base folders come from the environment (XDG variables, HOME, TMPDIR); tests build an `AppDirs`
// from their own values. Nothing here creates a folder.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvan::host {

// Reads one environment variable; none when it is absent.
using EnvReader = std::function<std::optional<std::string>(const char* name)>;

EnvReader process_env_reader();

struct AppDirs {
  std::string identifier;                             // the configuration's application identifier
  std::optional<std::filesystem::path> local_data;    // per-machine data ($XDG_CACHE_HOME, ~/.cache)
  std::optional<std::filesystem::path> roaming_data;  // roaming data ($XDG_DATA_HOME, ~/.local/share)
  std::filesystem::path temp;                         // $TMPDIR, else /tmp
  std::filesystem::path resource_dir;                 // the folder of the executable

  // Base folders from the environment; an XDG variable that is empty or relative is ignored.
  static AppDirs from_env(std::string identifier, const EnvReader& env, std::filesystem::path resource_dir);

  std::optional<std::filesystem::path> local_app_dir() const;
  std::optional<std::filesystem::path> runtime_dir() const;
  // Falls back to the temporary folder (no identifier level) when there is no local folder.
  std::filesystem::path pictures_dir() const;
  // This user's own folder inside the temporary folder, for files with fixed names (created, and
  // checked to be this user's alone, by base::private_folder when written).
  std::filesystem::path private_temp() const;
  std::optional<std::filesystem::path> roaming_app_dir() const;
  std::optional<std::filesystem::path> signatures_dir() const;
  std::optional<std::filesystem::path> diagnostic_log() const;
  std::optional<std::filesystem::path> window_state_file() const;
};

// The folders of this process, set once by start-up before the first command; commands read them.
void install_app_dirs(AppDirs dirs);
const AppDirs& app_dirs();

// The running executable's own path (readlink /proc/self/exe); empty when it cannot be read.
std::filesystem::path executable_path();

}  // namespace quorvan::host
