#pragma once
// The self-test probe: three seconds after start it asks the page how it looks and logs the
// answer through the page's own `write_diagnostic` request. WebKitGTK is main-thread only, so the
// probe is a main-loop timer rather than a thread.

namespace quorvan::platform {

class Shell;

const char* selftest_probe_script();
void start_selftest_probe(Shell& shell, unsigned delay_seconds = 3);

}  // namespace quorvan::platform
