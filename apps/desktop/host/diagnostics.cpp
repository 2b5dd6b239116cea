/*
 * Builds one-line log entries, appends them to the log, and writes the self-test's PDF through
 * file_store's replacing write. Both writers first make sure their folder exists, then write, and
 * answer the path as text. The probe closes a loop: after a delay it hands a script to the web
 * view, and that script posts a line back as a write_diagnostic request, which ends in the same
 * log.
 */
#include "apps/desktop/host/diagnostics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "apps/desktop/host/file_store.h"
#include "base/text/hex_digit.h"
#include "base/text/text_format.h"

namespace quorvan::host {

namespace fs = std::filesystem;
using core::CoreError;
using core::fail;

std::string diagnostic_entry(std::string_view line) {
  std::string entry;
  // Exact when nothing is escaped; each escaped byte takes four characters instead of one, so the
  // string may still grow.
  entry.reserve(line.size() + 1);
  for (char c : line) {
    // Plain char may be signed, which would make the bytes of non-ASCII UTF-8 negative and so less
    // than 0x20. As unsigned they are 0x80 or more and pass through unchanged. A bell between a
    // and b is written as a\x07b.
    const auto u = static_cast<unsigned char>(c);
    // A line break or other control character inside a line must not start an entry of its own.
    if (u < 0x20 || u == 0x7f) {
      if (c == '\t') {
        entry.push_back(c);
        continue;
      }
      entry += "\\x";
      base::append_hex_byte(entry, u);
      continue;
    }
    entry.push_back(c);
  }
  entry.push_back('\n');
  return entry;
}

// An empty reader counts as "not enabled" and is not called.
bool selftest_enabled(const EnvReader& env) { return env && env("QUORVAN_SELFTEST").has_value(); }

core::Result<std::string> write_diagnostic(const ServiceFolders& folders, std::string_view line) {
  if (!folders.roaming_app_dir) {
    return fail(CoreError::malformed(base::fill(kNoDataDirText, folders.roaming_missing_text)));
  }
  if (auto st = create_folders(*folders.roaming_app_dir); !st) return fail(st.error());
  fs::path log = *folders.roaming_app_dir / "diagnostic.log";
  // Never blocks on a FIFO and never appends through a link planted at the log's name.
  int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) return fail(CoreError::io_errno(errno));
  // Zeroed so that a failed fstat leaves a mode that is not a directory, which makes the error
  // below EINVAL.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Chosen before the close, which could change errno.
    const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return fail(CoreError::io_errno(err));
  }
  std::string entry = diagnostic_entry(line);
  // One write call: O_APPEND keeps a whole entry together even with another writer.
  if (auto st = write_all(fd, byte_span(entry)); !st) {
    ::close(fd);
    return fail(st.error());
  }
  // Some file systems report a failed write only at close, so its result decides whether the entry
  // counts as written.
  if (::close(fd) != 0) return fail(CoreError::io_errno(errno));
  return path_text(log);
}

core::Result<std::string> write_temp_pdf(const ServiceFolders& folders, std::span<const std::uint8_t> bytes) {
  if (auto st = make_private_folder(folders.temp_dir); !st) return fail(st.error());
  fs::path path = folders.temp_dir / kSelftestPdfName;
  if (auto st = replace_file(path, bytes); !st) return fail(st.error());
  return path_text(path);
}

// The posted object's "line" key has to match what write_diagnostic reads. A missing #root is
// reported as -1 children, which keeps it apart from an empty one at 0. Errors inside the script
// or from the request are swallowed.
std::string webview_probe_script() {
  return R"JS((function () {
  try {
    if (typeof window.fetch !== 'function') return;
    var root = document.querySelector('#root');
    var errors = Array.isArray(window.__errors) ? window.__errors : [];
    var line = 'из webview: документ ' + document.readyState +
      ', в корне ' + (root ? root.childElementCount : -1) +
      ' элементов, ошибок ' + errors.length;
    if (errors.length > 0) line += ': ' + errors.map(String).join(' | ');
    window.fetch('ipc/write_diagnostic', {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({line: line})
    }).catch(function () {});
  } catch (e) {}
})();)JS";
}

void probe_webview_diagnostics(const std::function<void(const std::string& script)>& evaluate,
                               const std::function<void(std::chrono::milliseconds)>& wait) {
  // With no wait function given, the calling thread itself sleeps for these three seconds.
  constexpr std::chrono::milliseconds delay{3000};
  if (wait)
    wait(delay);
  else
    std::this_thread::sleep_for(delay);
  if (evaluate) evaluate(webview_probe_script());
}

}  // namespace quorvan::host
