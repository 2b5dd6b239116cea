import { defineConfig } from "vitest/config";

export default defineConfig({
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  test: {
    include: ["tests/**/*.test.ts", "tests/**/*.test.tsx"],
    environment: "node",
    // A hang guard, not a speed check: on a loaded machine a DOM test can take several seconds.
    testTimeout: 60_000,
  },
});
