import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageHarness } from './harness';

const NOTES = ['Brushes draw smoother on large canvases', 'New sticker pack: forest friends', 'Fixed the eraser skipping on fast strokes'];
const OPTIONAL = { announcement_updated: false, changelog: NOTES, force: false, has_update: true, version: '0.2.0' };
const FORCED = { ...OPTIONAL, force: true };
const INCOMPLETE = '更新信息不完整，请联网重试';

const TEXTS = {
  'zh-CN': { incomplete: INCOMPLETE, now: '立即更新', retry: '重试', skip: '跳过此版本', downloading: '下载中...', installing: '正在安装，请稍候...', understand: '我知道了' },
  'en-US': { incomplete: 'Update metadata is incomplete. Please retry while online.', now: 'Update now', retry: 'Retry', skip: 'Skip this version', downloading: 'Downloading...', installing: 'Installing...', understand: 'Got it' },
} as const;

describe('update dialogs in the built page', () => {
  const h = usePageHarness();

  const status = (page: Page, testId: string) => page.getByTestId(testId).getAttribute('data-status');

  for (const language of ['zh-CN', 'en-US'] as const) {
    const text = TEXTS[language];

    it(`takes an optional update through download, install and completion (${language})`, async () => {
      const page = await h.open({ language, replies: { check_update: { ok: OPTIONAL }, start_update: { defer: true } } });
      const dialog = page.getByTestId('update-dialog');
      await dialog.waitFor();
      await h.screenshot(page, `update-optional-${language}`);

      await dialog.getByRole('button', { name: text.now }).click();
      expect(await dialog.getByRole('button', { name: text.now }).isDisabled()).toBe(true);
      await h.settle(page, 'start_update', { ok: { success: true } });
      await h.emit(page, 'update-progress', { progress: 64, status: 'downloading' });
      await dialog.getByText('64%').waitFor();
      expect(await dialog.getByRole('button', { name: text.skip }).isDisabled()).toBe(true);
      await h.screenshot(page, `update-optional-downloading-${language}`);

      await h.emit(page, 'update-progress', { progress: 0, status: 'installing' });
      await dialog.getByText(text.installing).waitFor();
      await h.screenshot(page, `update-optional-installing-${language}`);

      await h.emit(page, 'update-progress', { progress: 100, status: 'completed' });
      expect(await status(page, 'update-dialog')).toBe('completed');
      expect(await h.calls(page, 'start_update')).toHaveLength(1);
    });

    it(`shows a failure and retries (${language})`, async () => {
      const page = await h.open({ language, replies: { check_update: { ok: OPTIONAL } } });
      const dialog = page.getByTestId('update-dialog');
      await dialog.getByRole('button', { name: text.now }).click();
      await h.emit(page, 'update-progress', { error_message: '安装包校验失败，文件可能已损坏，请重新下载', progress: 0, status: 'failed' });
      await dialog.getByText('安装包校验失败，文件可能已损坏，请重新下载').waitFor();
      await h.screenshot(page, `update-optional-failed-${language}`);
      await dialog.getByRole('button', { name: text.retry }).click();
      await dialog.getByText(text.downloading).waitFor();
      expect(await h.calls(page, 'start_update')).toHaveLength(2);
    });

    it(`demands a forced update and shows its error variant (${language})`, async () => {
      const page = await h.open({
        language,
        replies: {
          check_update: { ok: FORCED },
          start_update: [{ error: { code: '000002', message: INCOMPLETE, reason: 'update_info_incomplete', requestId: 'start-update-1' } }, { defer: true }],
        },
      });
      const modal = page.getByTestId('force-modal');
      await modal.waitFor();
      await h.screenshot(page, `update-force-${language}`);

      await modal.getByRole('button', { name: text.now }).click();
      const variant = page.getByTestId('force-error-modal');
      await variant.getByText('ERR_SHA256_HASH_MISSING').waitFor();
      // Worded by the page from the reason, whatever language the message is in.
      await variant.getByText(text.incomplete).waitFor();
      await h.screenshot(page, `update-force-error-${language}`);

      await variant.getByRole('button', { name: text.retry }).click();
      await modal.waitFor();
      await h.emit(page, 'update-progress', { progress: 37, status: 'downloading' });
      await modal.getByText('37%').waitFor();
      expect(await modal.getByRole('button', { name: text.now }).isDisabled()).toBe(true);
      await h.screenshot(page, `update-force-downloading-${language}`);
    });

    it(`shows the release notes once after an update (${language})`, async () => {
      const page = await h.open({ language });
      await page.locator('.main-page').waitFor();
      const notes = [...NOTES, 'Quicker start-up', 'Colour picker remembers your last colour'];
      await h.emit(page, 'post-update-changelog', { ...OPTIONAL, has_update: false, version: '0.2.0', changelog: notes });
      const modal = page.getByTestId('post-update-modal');
      await modal.waitFor();
      await h.screenshot(page, `post-update-${language}`);
      await modal.getByRole('button', { name: text.understand }).click();
      await modal.waitFor({ state: 'detached' });
      const saves = await h.calls(page, 'save_config_command');
      expect(saves.map((c) => c.args)).toEqual([{ request: { clear_post_update_changelog: true } }]);
    });
  }

  it('keeps the dialog for the main route only', async () => {
    const page = await h.open({ hash: '#/other', replies: { check_update: { ok: FORCED } } });
    await page.waitForFunction(() => (window as any).__stub.calls.some((c: any) => c.command === 'check_update'));
    expect(await page.getByTestId('force-modal').count()).toBe(0);
    await page.evaluate(() => (location.hash = '#/main'));
    await page.getByTestId('force-modal').waitFor();
  });
});
