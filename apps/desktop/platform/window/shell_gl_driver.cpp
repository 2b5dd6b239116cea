#include "apps/desktop/platform/window/shell_gl_driver.h"

#include <dlfcn.h>
#include <glib.h>

namespace quorvan::platform {

namespace {

// libglvnd's list of EGL vendors, read once per process when EGL is first asked anything.
constexpr const char* kVendorFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";

}  // namespace

bool shell_goes_without_gl_driver() {
  if (g_getenv("QUORVAN_GPU") != nullptr) return false;
  // Measured and tried on X only: a Wayland session keeps WebKit's usual road.
  const char* backend = g_getenv("GDK_BACKEND");
  if (backend && *backend) return g_str_has_prefix(backend, "x11");
  return g_getenv("WAYLAND_DISPLAY") == nullptr;
}

void keep_shell_off_gl_driver() {
  if (!shell_goes_without_gl_driver() || g_getenv(kVendorFiles) != nullptr) return;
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
