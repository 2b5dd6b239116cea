#pragma once
// Finding, loading and initialising PDFium, once per process.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pdf-core/core_error.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core::pdf {

inline constexpr const char* kLibraryFileName = "libpdfium.so";
inline constexpr const char* kPlatformFolder = "linux-x64";
inline constexpr const char* kNotFoundReason =
    "не найдена библиотека PDFium; запустите scripts/fetch-pdfium.sh или задайте QUORVAN_PDFIUM_LIB";

// Everything the search looks at, so it can be run against a made-up machine.
struct LibrarySearch {
  std::optional<std::string> env_value;              // QUORVAN_PDFIUM_LIB, when set and valid UTF-8
  std::optional<std::filesystem::path> exe_dir;      // folder of the executable
  std::optional<std::filesystem::path> source_root;  // development builds only
  std::optional<std::filesystem::path> current_dir;  // development builds only
  std::function<bool(const std::filesystem::path&)> exists;
};

// The search as this process sees it.
LibrarySearch process_library_search();
// The first candidate that exists, or none.
std::optional<std::filesystem::path> find_pdfium_library(const LibrarySearch& s);
// base/platform/lib/file, else base/platform/bin/file, when it exists.
std::optional<std::filesystem::path> pdfium_candidate_path(const LibrarySearch& s, const std::filesystem::path& base,
                                                           const std::string& platform, const std::string& file);

// Runs the one-time load when it has not run; nothing on success, else EngineInit with the stored
// reason. The caller holds PDFIUM_LOCK.
Status pdfium_status(const PdfiumLock&);

// Loads the library at `path` and binds the table (no process-wide state). For tests of the loader.
// Result: nothing, or the failure reason.
std::optional<std::string> try_load_library(const std::filesystem::path& path, void** handle_out);

}  // namespace quorvan::core::pdf
