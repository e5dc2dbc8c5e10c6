import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { type Harness, usePageHarness } from './harness';
import { SEVEN_NOTES } from './notes';

const OPTIONAL = { announcement_updated: false, changelog: SEVEN_NOTES, force: false, has_update: true, version: '0.2.0' };
const FORCED = { ...OPTIONAL, force: true };
const INCOMPLETE = '更新信息不完整，请联网重试';

const TEXTS = {
  'zh-CN': { settings: '设置', now: '立即更新', saved: '保存位置已更新', change: '更改' },
  'en-US': { settings: 'Settings', now: 'Update now', saved: 'Save location updated', change: 'Change' },
} as const;
type Language = keyof typeof TEXTS;

// Small print whose colours the design fixes below the 4.5:1 contrast of body text: the
// main page's grey line (#aaa), the version under the optional dialog's title (secondary
// colour at 70 %), its notes heading and the forced dialog's footer (outline colour), and
// the error card's code and footer (60 % and 40 % opacity). Only the contrast rule spares
// them, and only in the default look: asked for more contrast, the page spares nothing.
const DESIGN_FIXED_COLOURS = [
  '.main-page__notice',
  '.optional-update__version',
  '.optional-update__notes-title',
  '.forced-update__footer',
  '.forced-update-error__code',
  '.forced-update-error__footer',
];

/** Each state of the page worth checking, reached from a fresh page. */
type Look = { language: Language; contrast: 'more' | 'no-preference' };

const STATES: [string, (h: Harness, look: Look) => Promise<Page>][] = [
  ['the main page', async (h, { language, contrast }) => {
    const page = await h.open({ language, contrast });
    await page.locator('.main-page').waitFor();
    return page;
  }],
  ['the open settings panel with a notice', async (h, { language, contrast }) => {
    const page = await h.open({ language, contrast });
    await page.getByRole('button', { name: TEXTS[language].settings, exact: true }).click();
    await page.getByText('Spring drawing contest is open!').waitFor();
    await page.getByRole('button', { name: TEXTS[language].change, exact: true }).click();
    await page.getByText(TEXTS[language].saved).waitFor();
    return page;
  }],
  ['the optional update dialog', async (h, { language, contrast }) => {
    const page = await h.open({ language, contrast, replies: { check_update: { ok: OPTIONAL } } });
    await page.getByTestId('update-dialog').waitFor();
    return page;
  }],
  ['the optional update downloading', async (h, { language, contrast }) => {
    const page = await h.open({ language, contrast, replies: { check_update: { ok: OPTIONAL }, start_update: { never: true } } });
    await page.getByTestId('update-dialog').getByRole('button', { name: TEXTS[language].now }).click();
    await h.emit(page, 'update-progress', { progress: 30, status: 'downloading' });
    await page.getByText('30%').waitFor();
    return page;
  }],
  ['the forced update dialog', async (h, { language, contrast }) => {
    const page = await h.open({ language, contrast, replies: { check_update: { ok: FORCED } } });
    await page.getByTestId('force-modal').waitFor();
    return page;
  }],
  ['the forced update error card', async (h, { language, contrast }) => {
    const page = await h.open({
      language,
      contrast,
      replies: { check_update: { ok: FORCED }, start_update: { error: { code: '000002', message: INCOMPLETE, reason: 'update_info_incomplete', requestId: 'r' } } },
    });
    await page.getByTestId('force-modal').getByRole('button', { name: TEXTS[language].now }).click();
    await page.getByTestId('force-error-modal').waitFor();
    return page;
  }],
  ['the release notes', async (h, { language, contrast }) => {
    const page = await h.open({ language, contrast });
    await page.locator('.main-page').waitFor();
    await h.emit(page, 'post-update-changelog', { ...OPTIONAL, has_update: false });
    await page.getByTestId('post-update-modal').waitFor();
    return page;
  }],
];

describe('accessibility of the built page', () => {
  const h = usePageHarness();

  for (const language of ['zh-CN', 'en-US'] as Language[]) {
    it.each(STATES)(`%s breaks no rule in ${language}`, async (_name, reach) => {
      const page = await reach(h, { language, contrast: 'no-preference' });
      // Entry animations and the panel's slide end before the colours are judged.
      await page.waitForTimeout(400);
      expect(await h.axe(page, { contrastExempt: DESIGN_FIXED_COLOURS })).toEqual([]);
    });

    it.each(STATES)(`%s reaches AA contrast everywhere in ${language} when asked for more contrast`, async (_name, reach) => {
      const page = await reach(h, { language, contrast: 'more' });
      await page.waitForTimeout(400);
      expect(await h.axe(page)).toEqual([]);
    });
  }

  it.each(['zh-CN', 'en-US'] as Language[])('the loading screen reaches AA contrast in %s when asked for more contrast', async (language) => {
    const page = await h.open({ language, contrast: 'more', replies: { load_config_command: [{ ok: { config_version: 1 } }, { defer: true }] } });
    await page.locator('.loading-fullscreen').waitFor();
    expect(await h.axe(page)).toEqual([]);
  });

  it("gives the document the page's language, also after a switch", async () => {
    const page = await h.open({ language: 'zh-CN' });
    await page.getByText('工作台即将升级').waitFor();
    expect(await page.getAttribute('html', 'lang')).toBe('zh-CN');
    await page.getByRole('button', { name: '设置', exact: true }).click();
    await page.getByLabel('语言').selectOption('en-US');
    await page.getByText('Default save location').waitFor();
    expect(await page.getAttribute('html', 'lang')).toBe('en-US');
  });

  it("shows the panel's notices beside it, and a closed one leaves nothing to reach", async () => {
    const page = await h.open({ language: 'zh-CN' });
    await page.getByRole('button', { name: '设置', exact: true }).click();
    await page.getByText('Spring drawing contest is open!').waitFor();
    await page.getByRole('button', { name: '更改', exact: true }).click();
    const notice = page.locator('.toast');
    await notice.getByText('保存位置已更新').waitFor();
    await page.waitForTimeout(400);
    const [noticeBox, panelBox] = [await notice.boundingBox(), await page.locator('.settings-panel').boundingBox()];
    expect(noticeBox!.x + noticeBox!.width).toBeLessThanOrEqual(panelBox!.x);
    const title = page.getByRole('heading', { name: '设置' });
    expect(await title.evaluate((el) => {
      const box = el.getBoundingClientRect();
      return document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2) === el;
    })).toBe(true);

    await notice.getByRole('button', { name: '关闭' }).click();
    const close = notice.locator('button');
    // From elsewhere: the click itself left focus on the button as it went inert.
    await close.evaluate((button: HTMLElement) => {
      button.blur();
      button.focus();
    });
    expect(await close.evaluate((button) => document.activeElement === button)).toBe(false);
    expect(await h.axe(page, { contrastExempt: DESIGN_FIXED_COLOURS })).toEqual([]);
  });
});
