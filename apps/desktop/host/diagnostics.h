#pragma once
// The diagnostic log, the self-test switch and the self-test's scratch PDF.
//
// The log is "diagnostic.log" in the roaming application folder: each line as sent plus one line feed,
// appended, never trimmed; control characters inside a line are written as "\xHH", so one request is
// always one entry. All of it runs on the command thread; no lock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "apps/desktop/host/app_dirs.h"
#include "apps/desktop/host/service_folders.h"
#include "pdf-core/core_error.h"

namespace quorvan::host {

inline constexpr const char* kNoDataDirText = "не найден каталог данных: {}";
inline constexpr const char* kSelftestPdfName = "quorvan-selftest.pdf";

// selftest_enabled: true when QUORVAN_SELFTEST is present, with any value (empty included).
bool selftest_enabled(const EnvReader& env);

// The entry written for `line`: its control characters but tab as "\xHH", then a line feed.
std::string diagnostic_entry(std::string_view line);

// write_diagnostic: appends the entry to the log, creating its folder and file; answers the log's
// path as text. A log that is not a regular file (a FIFO, a link planted at its name) is refused.
core::Result<std::string> write_diagnostic(const ServiceFolders& folders, std::string_view line);

// write_temp_pdf: replaces "quorvan-selftest.pdf" in the temporary folder with `bytes` (through a
// new file renamed over it, so a link planted under that name is never followed); answers the path.
core::Result<std::string> write_temp_pdf(const ServiceFolders& folders, std::span<const std::uint8_t> bytes);

// The script the self-test probe has the web view evaluate: it reports the page's state through
// the page's own write_diagnostic request, and does nothing when the command road is missing.
std::string webview_probe_script();

// The probe thread's body: waits, then hands the script to every web view. `evaluate` is the
// shell's; its outcome is ignored. `wait` is injectable for tests.
void probe_webview_diagnostics(const std::function<void(const std::string& script)>& evaluate,
                               const std::function<void(std::chrono::milliseconds)>& wait = {});

}  // namespace quorvan::host
