import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

const require = createRequire(import.meta.url);
const ICON_FONT_PATH = 'fonts/material-symbols-outlined.woff2';

// The icon font ships with the material-symbols package; copying it at build time keeps
// a 4 MB binary out of the repository.
function iconFont(): Plugin {
  const source = () => readFileSync(require.resolve('material-symbols/material-symbols-outlined.woff2'));
  return {
    name: 'pastelo-icon-font',
    configureServer(server) {
      server.middlewares.use(`/${ICON_FONT_PATH}`, (_req, res) => {
        res.setHeader('Content-Type', 'font/woff2');
        res.end(source());
      });
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: ICON_FONT_PATH, source: source() });
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), iconFont()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Keep fonts and pictures as files: the page's policy is 'self' first.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
  },
});
