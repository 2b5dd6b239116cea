#pragma once
// Keeps the window's own process from loading the GL driver that only the page's process draws with.

namespace quorvan::platform {

// Without the GPU the web view's half in this process needs no EGL: the page's process draws on the CPU and
// hands its frames over in shared memory. Left to itself, WebKit still opens an EGL display here, and Mesa's
// software driver brings LLVM with it (about 50 MB resident, measured after paging through a long file).
// Call before GTK or WebKit starts; the page's processes, started later, still find their driver.
void keep_shell_off_gl_driver();

// Whether the call above applies here: without the GPU, on X.
bool shell_goes_without_gl_driver();

}  // namespace quorvan::platform
