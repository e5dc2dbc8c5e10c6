import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { subsetIconFont } from './scripts/iconFont';
import { ICON_NAMES } from './src/components/iconNames';

const ICON_FONT_PATH = 'fonts/material-symbols-outlined.woff2';

// The icon font ships with the material-symbols package (4 MB, every icon); the build cuts
// it to the icons the page names, a few kilobytes that the web view reads at once.
function iconFont(): Plugin {
  let font: Promise<Uint8Array> | undefined;
  const subset = () => (font ??= subsetIconFont(ICON_NAMES));
  return {
    name: 'pastelo-icon-font',
    configureServer(server) {
      server.middlewares.use(`/${ICON_FONT_PATH}`, (_req, res, next) => {
        subset().then((bytes) => {
          res.setHeader('Content-Type', 'font/woff2');
          res.end(bytes);
        }, next);
      });
    },
    async generateBundle() {
      this.emitFile({ type: 'asset', fileName: ICON_FONT_PATH, source: await subset() });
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
    // Chunks loaded later are plain imports: nothing is added to the page's head, and the
    // one small style sheet already holds their styles.
    modulePreload: false,
    cssCodeSplit: false,
    rollupOptions: {
      // The one style sheet keeps the entry's name.
      output: { assetFileNames: (asset) => (asset.names.includes('style.css') ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]') },
    },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
  },
});
