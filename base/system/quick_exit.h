#pragma once
// The end of a process that has nothing left to do. Unloading what is still open costs a process that ends
// as much as its work: a document's PDFium load, started after the open's answer, is waited for before the
// document can go (a 2415-page file's load took longer than its open).

namespace quorvan::base {

// True when the process ends with its full teardown: in sanitizer builds (LeakSanitizer looks at what is
// left), and wherever QUORVAN_FULL_TEARDOWN is set in the environment.
bool full_teardown_wanted();

// Flushes standard output and error (C and C++ streams) and ends the process with `code` at once: no
// destructors, no atexit handlers, threads still running stopped where they are. The caller makes sure that
// nothing is being written. Returns, doing nothing, when full_teardown_wanted().
void exit_without_teardown(int code);

}  // namespace quorvan::base
