import { defineConfig } from "vitest/config";

// The browser tests: one file at a time (each starts Chromium and back ends of its own), generous timeouts
// for a cold browser on a loaded two-core machine, no retries.
export default defineConfig({
  test: {
    root: new URL(".", import.meta.url).pathname,
    include: ["**/*.e2e.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 180_000,
    hookTimeout: 180_000,
    retry: 0,
  },
});
