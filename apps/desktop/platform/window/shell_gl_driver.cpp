#include "apps/desktop/platform/window/shell_gl_driver.h"

#include <dlfcn.h>
#include <glib.h>

namespace quorvan::platform {

namespace {

// libglvnd's list of EGL vendors, read once per process when EGL is first asked anything.
constexpr const char* kVendorFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";

}  // namespace

void keep_shell_off_gl_driver() {
  if (g_getenv("QUORVAN_GPU") != nullptr || g_getenv(kVendorFiles) != nullptr) return;
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
  if (!egl) return;
  using QueryString = const char* (*)(void*, int);
  auto query = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString"));
  if (!query) return;
  constexpr int kEglExtensions = 0x3055;
  // An empty vendor list while the client extensions are asked: this process's EGL stays without a driver,
  // and the variable is gone again before any child process could inherit it.
  g_setenv(kVendorFiles, "/dev/null", TRUE);
  query(nullptr, kEglExtensions);
  g_unsetenv(kVendorFiles);
}

}  // namespace quorvan::platform
