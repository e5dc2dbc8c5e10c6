import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { LARGE_WINDOW, usePageHarness, type Viewport, WINDOW } from './harness';
import { FOURTEEN_NOTES, SEVEN_NOTES } from './notes';

const INCOMPLETE = '更新信息不完整，请联网重试';
const CORRUPT = '安装包校验失败，文件可能已损坏，请重新下载';

const TEXTS = {
  'zh-CN': { now: '立即更新', retry: '重试', skip: '跳过此版本', understand: '我知道了' },
  'en-US': { now: 'Update now', retry: 'Retry', skip: 'Skip this version', understand: 'Got it' },
} as const;
type Language = keyof typeof TEXTS;

const offer = (changelog: string[], force: boolean) => ({
  announcement_updated: false,
  changelog,
  force,
  has_update: true,
  version: '0.2.0',
});

/** Everything a user needs is on screen: the title and each action lie inside the window. */
async function expectReachable(page: Page, dialog: Locator, actions: string[], viewport: Viewport) {
  const inside = async (locator: Locator, what: string) => {
    const box = await locator.boundingBox();
    expect(box, what).not.toBeNull();
    expect(box!.y, `${what} top`).toBeGreaterThanOrEqual(0);
    expect(box!.x, `${what} left`).toBeGreaterThanOrEqual(0);
    expect(box!.y + box!.height, `${what} bottom`).toBeLessThanOrEqual(viewport.height);
    expect(box!.x + box!.width, `${what} right`).toBeLessThanOrEqual(viewport.width);
  };
  await inside(dialog.getByRole('heading', { level: 2 }), 'title');
  for (const name of actions) await inside(dialog.getByRole('button', { name, exact: true }), `"${name}"`);
  // Nothing else of the page can be scrolled into view behind the dialog.
  expect(await page.evaluate(() => document.scrollingElement!.scrollHeight)).toBeLessThanOrEqual(viewport.height);
}

/** Every note can be read: either all show, or the list scrolls and says so. */
async function expectNotesReadable(dialog: Locator, notes: string[]) {
  const list = dialog.getByRole('list');
  const state = await list.evaluate((el) => ({
    overflows: el.scrollHeight > el.clientHeight + 1,
    hintsBelow: el.hasAttribute('data-more-below'),
    scrollable: getComputedStyle(el).overflowY === 'auto',
  }));
  expect(state.hintsBelow, 'the fade that says more notes follow').toBe(state.overflows);
  if (state.overflows) expect(state.scrollable).toBe(true);
  await list.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
  const last = list.getByText(notes.at(-1)!, { exact: true });
  const [listBox, lastBox] = [await list.boundingBox(), await last.boundingBox()];
  expect(lastBox!.y + lastBox!.height).toBeLessThanOrEqual(listBox!.y + listBox!.height + 1);
  await expect.poll(() => list.evaluate((el) => el.hasAttribute('data-more-below'))).toBe(false);
  await list.evaluate((el) => el.scrollTo({ top: 0 }));
}

describe('update dialogs fit every window from 800×600 up', () => {
  const h = usePageHarness();

  for (const language of ['zh-CN', 'en-US'] as Language[]) {
    const text = TEXTS[language];
    for (const viewport of [WINDOW, LARGE_WINDOW]) {
      for (const notes of [SEVEN_NOTES, FOURTEEN_NOTES]) {
        const tag = `${viewport.width}x${viewport.height}-${notes.length}-notes-${language}`;

        it(`optional update, then its failure, in ${tag}`, async () => {
          const page = await h.open({ language, viewport, replies: { check_update: { ok: offer(notes, false) } } });
          const dialog = page.getByTestId('update-dialog');
          await dialog.waitFor();
          await expectReachable(page, dialog, [text.now, text.skip], viewport);
          await expectNotesReadable(dialog, notes);
          await h.screenshot(page, `optional-${tag}`);

          await dialog.getByRole('button', { name: text.now }).click();
          await h.emit(page, 'update-progress', { error_message: CORRUPT, progress: 0, status: 'failed' });
          await dialog.getByText(CORRUPT).waitFor();
          await expectReachable(page, dialog, [text.retry, text.skip], viewport);
          await expectNotesReadable(dialog, notes);
          await h.screenshot(page, `optional-failed-${tag}`);
        });

        it(`forced update, downloading and its error card, in ${tag}`, async () => {
          const page = await h.open({
            language,
            viewport,
            replies: {
              check_update: { ok: offer(notes, true) },
              start_update: [{ defer: true }, { error: { code: '000002', message: INCOMPLETE, reason: 'update_info_incomplete', requestId: 'start-update-1' } }],
            },
          });
          const dialog = page.getByTestId('force-modal');
          await dialog.waitFor();
          await expectReachable(page, dialog, [text.now], viewport);
          await expectNotesReadable(dialog, notes);
          await h.screenshot(page, `forced-${tag}`);

          await dialog.getByRole('button', { name: text.now }).click();
          await h.emit(page, 'update-progress', { progress: 42, status: 'downloading' });
          await dialog.getByText('42%').waitFor();
          await expectReachable(page, dialog, [text.now], viewport);
          await h.screenshot(page, `forced-downloading-${tag}`);

          await h.emit(page, 'update-progress', { error_message: INCOMPLETE, error_reason: 'update_info_incomplete', progress: 0, status: 'failed' });
          const error = page.getByTestId('force-error-modal');
          await error.getByText('ERR_SHA256_HASH_MISSING').waitFor();
          await expectReachable(page, error, [text.retry], viewport);
          await h.screenshot(page, `forced-error-${tag}`);
        });

        it(`release notes in ${tag}`, async () => {
          const page = await h.open({ language, viewport });
          await page.locator('.main-page').waitFor();
          await h.emit(page, 'post-update-changelog', { ...offer(notes, false), has_update: false });
          const dialog = page.getByTestId('post-update-modal');
          await dialog.waitFor();
          await expectReachable(page, dialog, [text.understand], viewport);
          await expectNotesReadable(dialog, notes);
          await h.screenshot(page, `release-notes-${tag}`);
        });
      }
    }
  }

  it('keeps the sizes of the design from 800 px of height up', async () => {
    const page = await h.open({ viewport: LARGE_WINDOW, replies: { check_update: { ok: offer(SEVEN_NOTES, false) } } });
    const dialog = page.getByTestId('update-dialog');
    await dialog.waitFor();
    const sizes = await dialog.evaluate((el) => {
      // Layout sizes: the card's entry animation scales what the screen shows for a moment.
      const height = (selector: string) => (el.querySelector(selector) as HTMLElement).offsetHeight;
      return {
        list: height('.notes-list'),
        tile: height('.optional-update__tile'),
        primary: height('.optional-update__primary'),
        secondary: height('.optional-update__secondary'),
      };
    });
    // Seven notes overflow the optional dialog's list, which the design caps at 220 px.
    expect(sizes).toEqual({ list: 220, tile: 64, primary: 48, secondary: 44 });
  });
});
