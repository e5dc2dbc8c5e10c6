import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { type FocusRing, focusRing } from './focusRing';
import { type Harness, usePageHarness } from './harness';
import { SEVEN_NOTES } from './notes';
import { DEFAULT_REPLIES } from './stubBridge';

const OPTIONAL = { announcement_updated: false, changelog: SEVEN_NOTES, force: false, has_update: true, version: '0.2.0' };
const FORCED = { ...OPTIONAL, force: true };
const INCOMPLETE = '更新信息不完整，请联网重试';
const CORRUPT = '安装包校验失败，文件可能已损坏，请重新下载';
// An announcement with a link in its text: every kind of control the panel can hold.
const SETTINGS = DEFAULT_REPLIES.get_settings as { ok: { announcement: Record<string, string> } };
const WITH_LINK = {
  ok: { ...SETTINGS.ok, announcement: { ...SETTINGS.ok.announcement, detail: 'See [the rules](https://pastelo.example/rules).' } },
};

/** Where focus is: the part of the page holding it. */
const holder = (page: Page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body) return 'page';
    const part = active.closest('dialog, .settings-panel, .main-page, .toast');
    return part?.getAttribute('data-testid') ?? part?.className.split(' ')[0] ?? 'elsewhere';
  });

/** The names of the controls Tab should reach in `selector`: everything focusable there that is not disabled. */
const reachable = (page: Page, selector: string) =>
  page.evaluate((sel) => {
    const root = document.querySelector(sel)!;
    return [...root.querySelectorAll<HTMLElement>('button, [href], select, [tabindex]')]
      .filter((el) => el.tabIndex >= 0 && !(el as HTMLButtonElement).disabled && !el.closest('[inert]') && el.getClientRects().length > 0)
      .map((el) => {
        const visible = el.cloneNode(true) as HTMLElement;
        visible.querySelectorAll('[aria-hidden="true"]').forEach((icon) => icon.remove());
        const label = (el as HTMLSelectElement).labels?.[0]?.textContent;
        return el.getAttribute('aria-label') ?? label ?? ((visible.textContent ?? '').trim() || el.tagName.toLowerCase());
      });
  }, selector);

function expectVisible(ring: FocusRing) {
  expect(ring.outline.style, `${ring.name}: outline`).toBe('solid');
  expect(ring.outline.width, `${ring.name}: outline width`).toBeGreaterThanOrEqual(2);
  // A ring one pixel wide all round at the least, whatever clips or masks it.
  expect(ring.ringPixels, `${ring.name} (drawn by ${ring.drawnBy}): pixels changed by focus`).toBeGreaterThanOrEqual(ring.perimeter);
}

/**
 * Tabs round `selector` from where focus is until it comes back, checking the ring of each
 * control on the way; every control there must be reached and show a ring.
 */
async function expectRingsAllRound(page: Page, selector: string) {
  const decoder = await page.context().newPage();
  const seen: string[] = [];
  // By keyboard from the start, wherever focus was put: there and back again.
  await page.keyboard.press('Tab');
  await page.keyboard.press('Shift+Tab');
  for (let step = 0; step < 20; step += 1) {
    expect(await holder(page), `focus after ${seen.join(' → ')}`).toBe(await page.locator(selector).evaluate((el) => el.getAttribute('data-testid') ?? el.className.split(' ')[0]));
    const ring = (await focusRing(page, decoder))!;
    if (seen.includes(ring.name)) break;
    seen.push(ring.name);
    expectVisible(ring);
    await page.keyboard.press('Tab');
  }
  await decoder.close();
  expect(seen.sort()).toEqual((await reachable(page, selector)).sort());
  return seen;
}

const openPanel = async (page: Page) => {
  await page.getByRole('button', { name: 'Settings', exact: true }).focus();
  await page.keyboard.press('Enter');
  await page.getByText('Spring drawing contest is open!').waitFor();
  await page.locator('[data-testid="version"]:not([aria-busy])').waitFor();
};

/** Each dialog and the panel, in each state that changes its controls: how to get there, where, and what Tab reaches. */
const STATES: [string, { replies?: object }, (h: Harness, page: Page) => Promise<string>, string[]][] = [
  ['the settings panel', { replies: { get_settings: WITH_LINK } }, async (_h, page) => {
    await openPanel(page);
    return '.settings-panel';
  }, ['Close settings', 'Change', 'Language', 'Check for updates', 'the rules', 'Read more']],
  ['the settings panel while its buttons are busy', { replies: { select_folder: { never: true }, check_update: { never: true }, open_external_link: { never: true } } }, async (_h, page) => {
    await openPanel(page);
    for (const name of ['Change', 'Check for updates', 'Read more']) await page.getByRole('button', { name, exact: true }).click();
    await page.getByRole('button', { name: 'Opening...' }).waitFor();
    await page.getByRole('button', { name: 'Close settings' }).focus();
    return '.settings-panel';
  }, ['Close settings', 'Updating...', 'Language', 'Checking...', 'Opening...']],
  ['the optional update dialog', { replies: { check_update: { ok: OPTIONAL } } }, async (_h, page) => {
    await page.getByTestId('update-dialog').waitFor();
    return '[data-testid="update-dialog"]';
  }, ['Update now', 'Skip this version', "What's new"]],
  ['the optional update while it downloads', { replies: { check_update: { ok: OPTIONAL }, start_update: { never: true } } }, async (h, page) => {
    await page.getByTestId('update-dialog').waitFor();
    await page.keyboard.press('Enter');
    await h.emit(page, 'update-progress', { progress: 30, status: 'downloading' });
    await page.getByText('30%').waitFor();
    return '[data-testid="update-dialog"]';
  }, ['Update now', 'Skip this version', "What's new"]],
  ['the optional update after a failure', { replies: { check_update: { ok: OPTIONAL } } }, async (h, page) => {
    await page.getByTestId('update-dialog').waitFor();
    await h.emit(page, 'update-progress', { error_message: CORRUPT, progress: 0, status: 'failed' });
    await page.getByText(CORRUPT).waitFor();
    return '[data-testid="update-dialog"]';
  }, ['Retry', 'Skip this version', "What's new"]],
  ['the forced update dialog', { replies: { check_update: { ok: FORCED } } }, async (_h, page) => {
    await page.getByTestId('force-modal').waitFor();
    return '[data-testid="force-modal"]';
  }, ['Update now', "What's new"]],
  ['the forced update while it downloads', { replies: { check_update: { ok: FORCED }, start_update: { never: true } } }, async (h, page) => {
    await page.getByTestId('force-modal').waitFor();
    await page.keyboard.press('Enter');
    await h.emit(page, 'update-progress', { progress: 30, status: 'downloading' });
    await page.getByText('30%').waitFor();
    return '[data-testid="force-modal"]';
  }, ['Update now', "What's new"]],
  ['the forced update error card', {
    replies: { check_update: { ok: FORCED }, start_update: { error: { code: '000002', message: INCOMPLETE, reason: 'update_info_incomplete', requestId: 'r' } } },
  }, async (_h, page) => {
    await page.getByTestId('force-modal').waitFor();
    await page.keyboard.press('Enter');
    await page.getByTestId('force-error-modal').waitFor();
    return '[data-testid="force-error-modal"]';
  }, ['Retry']],
  ['the release notes', {}, async (h, page) => {
    await page.locator('.main-page').waitFor();
    await h.emit(page, 'post-update-changelog', { ...OPTIONAL, has_update: false });
    await page.getByTestId('post-update-modal').waitFor();
    return '[data-testid="post-update-modal"]';
  }, ['Got it', "What's new"]],
];

describe('focus shows wherever the keyboard puts it', () => {
  const h = usePageHarness();

  it.each(STATES)('%s: every control shows a ring of its own when Tab reaches it', async (_name, options, reach, controls) => {
    const page = await h.open(options as never);
    await page.locator('.main-page').waitFor();
    const selector = await reach(h, page);
    const seen = await expectRingsAllRound(page, selector);
    expect(seen.sort()).toEqual([...controls].sort());
  });

  it("the main page: the gear and a notice's close button show their rings", async () => {
    const page = await h.open();
    await openPanel(page);
    await page.getByRole('button', { name: 'Change', exact: true }).click();
    await page.getByText('Save location updated').waitFor();
    await page.keyboard.press('Escape');
    // The pointer keeps the notice while its button is looked at.
    await page.locator('.toast').hover();
    const decoder = await page.context().newPage();
    // Escape gave focus back to the gear; the notice comes next.
    const rings = [(await focusRing(page, decoder))!];
    await page.keyboard.press('Tab');
    rings.push((await focusRing(page, decoder))!);
    await decoder.close();
    expect(rings.map((ring) => ring.name)).toEqual(['Settings', 'Close']);
    rings.forEach(expectVisible);
  });
});
