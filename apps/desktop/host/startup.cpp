/*
 * Prepares the process before the commands run: provides the PDFium library, clears the pictures
 * folder, handles self-test mode and registers the state last. The steps share the library path
 * through an environment variable, so a path already set wins over the resource folder.
 */
#include "apps/desktop/host/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "apps/desktop/host/pdfium_provision.h"
#include "apps/desktop/host/pending_files.h"

namespace quorvan::host {

namespace fs = std::filesystem;

SetupEnv SetupEnv::process() {
  // The final 1 makes setenv replace an existing value.
  return {process_env_reader(), [](const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }};
}

std::string version_tag_of(std::string_view version) {
  std::string tag(version);
  for (char& c : tag)
    if (c == '.') c = '_';
  return tag;
}

void append_start_line(const AppDirs& dirs) {
  auto log = dirs.diagnostic_log();
  if (!log) return;
  std::error_code ec;
  fs::create_directories(log->parent_path(), ec);
  // O_NOFOLLOW refuses a symbolic link as the log file itself, and O_APPEND puts the line after
  // what is already there.
  int fd = ::open(log->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::size_t len = std::strlen(kStartLine);
  [[maybe_unused]] ssize_t n = ::write(fd, kStartLine, len);
  ::close(fd);
}

void setup_app(const SetupInputs& in, const SetupEnv& env, const SetupHooks& hooks) {
  // A build without the library carries an empty block: nothing to write out.
  if (!in.embedded_pdfium.empty() && pdfium_copy_wanted(env.get(kPdfiumLibVar))) {
    if (auto runtime = in.dirs.runtime_dir()) {
      std::string name = pdfium_copy_name(in.version_tag, in.embedded_pdfium.size());
      // A failed copy leaves the variable as it was, so the resource folder below can still supply
      // the library.
      if (auto copy = provide_pdfium_copy(*runtime, name, in.embedded_pdfium)) env.set(kPdfiumLibVar, copy->string());
    }
  }

  remove_files_in(in.dirs.pictures_dir());

  if (!env.get(kPdfiumLibVar) && !in.dirs.resource_dir.empty()) {
    fs::path lib = in.dirs.resource_dir / "resources" / kPdfiumResourceName;
    struct stat st {};
    if (::stat(lib.c_str(), &st) == 0) env.set(kPdfiumLibVar, lib.string());
  }

  if (env.get(kSelftestVar)) append_start_line(in.dirs);
  if (env.get(kSelftestVar) && hooks.start_probe) hooks.start_probe();

  if (hooks.register_state) hooks.register_state(pending_files_from_args(in.args));
}

}  // namespace quorvan::host
