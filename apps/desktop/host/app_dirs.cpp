/*
 * Derives the program's folders from environment values and holds the one AppDirs of the process.
 * from_env settles the base folders; the accessors append names to them on each call, so a missing
 * base passes through as nullopt. The mutex guards the choice of instance, not later reads through
 * the returned reference, so install_app_dirs has to run before other threads use app_dirs.
 */
#include "apps/desktop/host/app_dirs.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace quorvan::host {

namespace fs = std::filesystem;

EnvReader process_env_reader() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

namespace {

// Unset, empty and relative values all count as absent, so no folder depends on the current
// directory.
std::optional<fs::path> absolute_var(const EnvReader& env, const char* name) {
  auto v = env(name);
  if (!v || v->empty()) return std::nullopt;
  fs::path p(*v);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

// With XDG_DATA_HOME set to "data" and HOME to "/home/u", the relative value is passed over and
// the result is /home/u/.local/share.
std::optional<fs::path> xdg_dir(const EnvReader& env, const char* var, const char* below_home) {
  if (auto p = absolute_var(env, var)) return p;
  if (auto home = absolute_var(env, "HOME")) return *home / below_home;
  return std::nullopt;
}

// `name` inside `dir`, when there is one.
std::optional<fs::path> below(const std::optional<fs::path>& dir, const fs::path& name) {
  if (!dir) return std::nullopt;
  return *dir / name;
}

}  // namespace

AppDirs AppDirs::from_env(std::string identifier, const EnvReader& env, fs::path resource_dir) {
  AppDirs d;
  d.identifier = std::move(identifier);
  d.local_data = xdg_dir(env, "XDG_CACHE_HOME", ".cache");
  d.roaming_data = xdg_dir(env, "XDG_DATA_HOME", ".local/share");
  d.temp = absolute_var(env, "TMPDIR").value_or(fs::path("/tmp"));
  d.resource_dir = std::move(resource_dir);
  return d;
}

std::optional<fs::path> AppDirs::local_app_dir() const { return below(local_data, identifier); }

std::optional<fs::path> AppDirs::runtime_dir() const { return below(local_app_dir(), "runtime"); }

fs::path AppDirs::pictures_dir() const {
  if (auto l = local_app_dir()) return *l / "картинки";
  return temp / "картинки";
}

// The user id keeps users of a shared temporary folder apart: user 1000 gets /tmp/quorvan-1000
// when TMPDIR is unset.
fs::path AppDirs::private_temp() const { return temp / ("quorvan-" + std::to_string(::geteuid())); }

std::optional<fs::path> AppDirs::roaming_app_dir() const { return below(roaming_data, identifier); }

std::optional<fs::path> AppDirs::signatures_dir() const { return below(roaming_app_dir(), "signatures"); }

std::optional<fs::path> AppDirs::diagnostic_log() const { return below(roaming_app_dir(), "diagnostic.log"); }

std::optional<fs::path> AppDirs::window_state_file() const { return below(roaming_app_dir(), ".window-state.json"); }

namespace {
std::mutex g_dirs_mutex;
AppDirs* g_dirs = nullptr;
}  // namespace

void install_app_dirs(AppDirs dirs) {
  std::lock_guard lock(g_dirs_mutex);
  // Static, so the address kept in g_dirs stays valid after the call returns.
  static AppDirs stored;
  stored = std::move(dirs);
  g_dirs = &stored;
}

const AppDirs& app_dirs() {
  std::lock_guard lock(g_dirs_mutex);
  // Before any installation, a fallback is built once from the real environment. A later
  // installation redirects new calls, while references already handed out keep pointing at the
  // fallback.
  if (!g_dirs) {
    static AppDirs fallback =
        AppDirs::from_env("app.quorvan.desktop", process_env_reader(), executable_path().parent_path());
    return fallback;
  }
  return *g_dirs;
}

fs::path executable_path() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return p;
}

}  // namespace quorvan::host
