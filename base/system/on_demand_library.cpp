/*
 * Opens a library with dlopen and looks up its symbols, giving null for each once the open has
 * failed.
 */
#include "base/system/on_demand_library.h"

#include <dlfcn.h>

namespace quorvan::base {

OnDemandLibrary::OnDemandLibrary(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

// To glibc's dlsym a null handle is RTLD_DEFAULT, which would search the whole program instead.
void* OnDemandLibrary::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace quorvan::base
