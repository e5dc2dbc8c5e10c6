import { defineConfig } from 'vitest/config';

// Page tests drive the built page in Debian's Chromium; one browser at a time on a
// two-core machine.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['page-tests/**/*.e2e.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
