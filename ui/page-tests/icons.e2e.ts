import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { ICON_NAMES } from '../src/components/iconNames';
import { SCREENSHOT_DIR, usePageHarness } from './harness';
import { SEVEN_NOTES } from './notes';

const DIST_FONT = join(new URL('..', import.meta.url).pathname, 'dist', 'fonts', 'material-symbols-outlined.woff2');
const FULL_FONT = createRequire(import.meta.url).resolve('material-symbols/material-symbols-outlined.woff2');
const OPTIONAL = { announcement_updated: false, changelog: SEVEN_NOTES, force: false, has_update: true, version: '0.2.0' };
const INCOMPLETE = '更新信息不完整，请联网重试';

/** Icons drawn by the page's font that came out as text: a ligature the font lacks shows its name. */
function iconsDrawnAsText(page: Page) {
  return page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('[data-icon]')]
      // The layout width: a spinning icon's on-screen box widens with its turn.
      .filter((icon) => icon.offsetWidth > parseFloat(getComputedStyle(icon).fontSize) * 1.05)
      .map((icon) => icon.dataset.icon),
  );
}

describe('icons in the built page', () => {
  const h = usePageHarness();

  it('draws each icon from the cut font exactly as the full font does', async () => {
    const page = await h.open({ bridge: false });
    const face = (name: string, file: string) =>
      `@font-face { font-family: "${name}"; font-weight: 100 700; src: url(data:font/woff2;base64,${readFileSync(file).toString('base64')}) format("woff2"); }`;
    // Each icon in a cell of its own: the cut font has no space, whose width would differ.
    const row = (family: string) =>
      ["'FILL' 0, 'wght' 400", "'FILL' 1, 'wght' 700", "'FILL' 0, 'wght' 200, 'GRAD' -25, 'opsz' 20"]
        .map(
          (axes) =>
            `<div style="display: flex; font: 48px '${family}'; font-variation-settings: ${axes}; font-feature-settings: 'liga'">` +
            ICON_NAMES.map((name) => `<span style="width: 60px">${name}</span>`).join('') +
            '</div>',
        )
        .join('');
    await page.setContent(
      `<style>${face('Cut', DIST_FONT)}${face('Full', FULL_FONT)} body { margin: 0; width: 1400px }</style>` +
        `<section id="cut">${row('Cut')}</section><section id="full">${row('Full')}</section>`,
    );
    await page.evaluate(() => document.fonts.ready);
    await page.setViewportSize({ width: 1400, height: 900 });
    const [cut, full] = [
      await page.locator('#cut').screenshot({ path: join(SCREENSHOT_DIR, 'icons-cut.png') }),
      await page.locator('#full').screenshot({ path: join(SCREENSHOT_DIR, 'icons-full.png') }),
    ];
    expect(cut.equals(full)).toBe(true);
    // And they are icons, not words: each fits its 60 px cell.
    const widths = await page.locator('#cut span').evaluateAll((cells) => cells.map((cell) => cell.scrollWidth));
    expect(Math.max(...widths)).toBeLessThanOrEqual(60);
  });

  it('shows no icon as its name in any dialog', async () => {
    const page = await h.open({
      replies: { check_update: { ok: OPTIONAL }, start_update: { never: true } },
    });
    const dialog = page.getByTestId('update-dialog');
    await dialog.waitFor();
    await page.evaluate(() => document.fonts.ready);
    const seen = new Set<string>();
    const collect = async () => {
      await page.evaluate(() => document.fonts.ready);
      for (const name of await page.evaluate(() => [...document.querySelectorAll<HTMLElement>('[data-icon]')].map((i) => i.dataset.icon!))) seen.add(name);
      expect(await iconsDrawnAsText(page)).toEqual([]);
    };
    await collect();
    await h.emit(page, 'update-progress', { progress: 0, status: 'installing' });
    await dialog.getByText('Installing...').waitFor();
    await collect();
    await h.emit(page, 'update-progress', { error_message: 'x', progress: 0, status: 'failed' });
    await dialog.getByText('Retry').waitFor();
    await collect();
    await h.emit(page, 'post-update-changelog', { ...OPTIONAL, has_update: false });
    await page.getByTestId('post-update-modal').waitFor();
    await collect();

    const forced = await h.open({
      replies: {
        check_update: { ok: { ...OPTIONAL, force: true } },
        start_update: { error: { code: '000002', message: INCOMPLETE, reason: 'update_info_incomplete', requestId: 'r' } },
      },
    });
    await forced.getByTestId('force-modal').waitFor();
    await forced.evaluate(() => document.fonts.ready);
    for (const name of await forced.evaluate(() => [...document.querySelectorAll<HTMLElement>('[data-icon]')].map((i) => i.dataset.icon!))) seen.add(name);
    expect(await iconsDrawnAsText(forced)).toEqual([]);
    await forced.getByRole('button', { name: 'Update now' }).click();
    await forced.getByTestId('force-error-modal').waitFor();
    await forced.evaluate(() => document.fonts.ready);
    for (const name of await forced.evaluate(() => [...document.querySelectorAll<HTMLElement>('[data-icon]')].map((i) => i.dataset.icon!))) seen.add(name);
    expect(await iconsDrawnAsText(forced)).toEqual([]);

    // Between them the states above show every icon the page knows.
    expect([...seen].sort()).toEqual([...ICON_NAMES].sort());
  });
});
