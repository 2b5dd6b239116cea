/*
 * Finds the PDFium library, checks that it has every needed function, and starts it once per
 * process. pdfium_status() triggers the work: the search yields one path, the library is tried
 * against a throwaway table, and only then is the shared table bound and PDFium initialised. Later
 * calls return the stored outcome.
 */
#include "pdf-core/pdf/pdfium_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "base/text/unicode.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/pdf/pdfium_api.h"

namespace quorvan::core::pdf {

// Declared here and not in the table's header, which offers only the const view.
PdfiumApi& mutable_api(const PdfiumLock& held);

namespace fs = std::filesystem;

namespace {

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);  // follows links; a folder of that name counts
}

void* dl_lookup(void* handle, const char* name) { return dlsym(handle, name); }

int dlopen_flags() {
#if defined(QUORVAN_SANITIZER_BUILD)
  // ASan refuses RTLD_DEEPBIND; engine tests load no system FreeType, so PDFium keeps its own.
  return RTLD_NOW | RTLD_LOCAL;
#else
  // PDFium carries its own FreeType; without DEEPBIND its calls would reach GTK's copy.
  return RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif
}

std::string dl_error_text() {
  const char* e = dlerror();
  return e ? e : "unknown loader error";
}

struct InitOutcome {
  bool ok = false;
  std::string reason;
};

InitOutcome load_pdfium(const PdfiumLock& lock) {
  // The search judges by existence alone: if the file it picks does not load, no further place is
  // tried.
  auto found = find_pdfium_library(process_library_search());
  if (!found) return {false, kNotFoundReason};
  void* handle = nullptr;
  if (auto reason = try_load_library(*found, &handle)) return {false, *reason};
  // The result needs no check, since the same handle has just passed the same binding in
  // try_load_library().
  bind_all(mutable_api(lock), dl_lookup, handle);
  mutable_api(lock).FPDF_InitLibrary();
  return {true, {}};
}

}  // namespace

std::optional<fs::path> pdfium_candidate_path(const LibrarySearch& s, const fs::path& base, const std::string& platform,
                                              const std::string& file) {
  for (const char* sub : {"lib", "bin"}) {
    fs::path p = base / platform / sub / file;
    if (s.exists(p)) return p;
  }
  return std::nullopt;
}

std::optional<fs::path> find_pdfium_library(const LibrarySearch& s) {
  // A path from the environment that does not exist is passed over, and the search goes on.
  if (s.env_value && s.exists(fs::path(*s.env_value))) return fs::path(*s.env_value);
  if (s.exe_dir) {
    if (auto p = *s.exe_dir / kLibraryFileName; s.exists(p)) return p;
    if (auto p = *s.exe_dir / "lib" / kLibraryFileName; s.exists(p)) return p;
  }
  if (s.source_root) {
    if (auto p = pdfium_candidate_path(s, *s.source_root / "vendor/pdfium", kPlatformFolder, kLibraryFileName))
      return p;
  }
  if (s.current_dir) {
    fs::path dir = *s.current_dir;
    // Looks in the current directory and at most five parents. From /a/b/c it tries /a/b/c, /a/b,
    // /a and /, then stops because the root is its own parent.
    for (int i = 0; i < 6; ++i) {
      if (auto p = pdfium_candidate_path(s, dir / "vendor/pdfium", kPlatformFolder, kLibraryFileName)) return p;
      if (!dir.has_parent_path() || dir.parent_path() == dir) break;
      dir = dir.parent_path();
    }
  }
  return std::nullopt;
}

LibrarySearch process_library_search() {
  LibrarySearch s;
  s.exists = path_exists;
  // A value that is not valid UTF-8 counts as unset.
  if (const char* v = std::getenv("QUORVAN_PDFIUM_LIB"); v && base::is_valid_utf8(v)) s.env_value = v;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) s.exe_dir = exe.parent_path();
#if defined(QUORVAN_SOURCE_ROOT)
  // Without this macro both fields stay empty, so the vendor folders are not searched.
  s.source_root = fs::path(QUORVAN_SOURCE_ROOT);
  // The call clears ec on success, so a failed link read above does not spoil this check.
  fs::path cwd = fs::current_path(ec);
  if (!ec) s.current_dir = cwd;
#endif
  return s;
}

std::optional<std::string> try_load_library(const fs::path& path, void** handle_out) {
  std::string shown = base::to_display_text(path.native());
  // Drops any older loader error, so that the text read after a failure belongs to this dlopen().
  dlerror();
  void* handle = dlopen(path.c_str(), dlopen_flags());
  if (!handle) {
    return describe(failure("LibraryLoadError", {dl_error_text()})) + " (" + shown + ")";
  }
  // Binding into a local table keeps pointers of a rejected library out of the shared one, as they
  // would dangle after dlclose().
  PdfiumApi probe;
  const char* missing = bind_all(probe, dl_lookup, handle);
  if (*missing) {
    std::string why = describe(failure("MissingFunction", {missing}));
    dlclose(handle);
    return why + " (" + shown + ")";
  }
  *handle_out = handle;
  // The library stays open on success, because bound pointers are valid only while it is loaded.
  return std::nullopt;
}

Status pdfium_status(const PdfiumLock& lock) {
  static std::once_flag once;
  static InitOutcome outcome;
  // A failure is kept as well: changing the environment variable afterwards has no effect until
  // the process restarts.
  std::call_once(once, [&] { outcome = load_pdfium(lock); });
  if (outcome.ok) return {};
  return fail(CoreError::engine_init(outcome.reason));
}

}  // namespace quorvan::core::pdf
