import { defineConfig } from "vitest/config";

// The browser tests: one file at a time (each starts Chromium and back ends of its own), generous timeouts
// for a cold browser, no retries.
export default defineConfig({
  test: {
    root: new URL(".", import.meta.url).pathname,
    include: ["**/*.e2e.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
    retry: 0,
  },
});
