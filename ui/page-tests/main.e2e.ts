import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageHarness } from './harness';
import { DEFAULT_REPLIES } from './stubBridge';

const focusedLabel = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label'));

const TEXTS = {
  'zh-CN': { settings: '设置', upgrading: '工作台即将升级', change: '更改', saved: '保存位置已更新', language: '语言' },
  'en-US': { settings: 'Settings', upgrading: 'Workspace upgrading soon', change: 'Change', saved: 'Save location updated', language: 'Language' },
} as const;

const PAGE_COLOUR = 'rgb(255, 248, 240)';

/** The entry page's theme colour, the page's background and the boot screen's. */
function bootColours(page: Page) {
  return page.evaluate(() => ({
    theme: document.querySelector('meta[name="theme-color"]')?.getAttribute('content'),
    page: getComputedStyle(document.body).backgroundColor,
    boot: getComputedStyle(document.querySelector('.loading-fullscreen')!).backgroundColor,
  }));
}

describe('main page and settings panel in the built page', () => {
  const h = usePageHarness();

  it('serves an entry page that loads only its own files, with the icon font', async () => {
    const page = await h.open();
    await page.getByText('Workspace upgrading soon').waitFor();
    expect(await page.title()).toBe('Pastelo - 儿童绘画创作工具');
    const head = await page.evaluate(() =>
      [...document.head.querySelectorAll('link, script')].map((e) => e.getAttribute('href') ?? e.getAttribute('src')),
    );
    expect(head).toEqual([
      '/favicon.svg',
      '/fonts/material-symbols.css',
      expect.stringMatching(/^\/assets\/index-[\w-]+\.js$/),
      expect.stringMatching(/^\/assets\/index-[\w-]+\.css$/),
    ]);
    const iconFaces = await page.evaluate(async () => (await document.fonts.load('24px "Material Symbols Outlined"', 'check_circle')).length);
    expect(iconFaces).toBe(1);
    expect(await page.evaluate(() => getComputedStyle(document.body).fontFamily)).toContain('Noto Sans CJK SC');
  });

  for (const language of ['zh-CN', 'en-US'] as const) {
    const text = TEXTS[language];
    it(`boots in the system language ${language}, changes the folder and shows the notice`, async () => {
      const page = await h.open({ language });
      await page.getByText(text.upgrading).waitFor();
      expect(page.url()).toMatch(/#\/main$/);
      await h.screenshot(page, `main-${language}`);

      await page.getByRole('button', { name: text.settings, exact: true }).click();
      await page.getByText('Spring drawing contest is open!').waitFor();
      await h.screenshot(page, `panel-${language}`);
      await page.getByRole('button', { name: 'Read more' }).scrollIntoViewIfNeeded();
      await h.screenshot(page, `panel-announcement-${language}`);

      await page.getByRole('button', { name: text.change, exact: true }).click();
      await page.getByText(text.saved).waitFor();
      await page.getByText('/home/mia/Drawings').waitFor();
      expect(await h.calls(page, 'update_save_path')).toEqual([
        { command: 'update_save_path', args: { request: { save_path: '/home/mia/Drawings' } } },
      ]);
      await h.screenshot(page, `panel-notice-${language}`);
    });
  }

  it('shows the loading screen while boot reads the configuration', async () => {
    for (const language of ['zh-CN', 'en-US'] as const) {
      const page = await h.open({
        language,
        replies: { load_config_command: [{ ok: { config_version: 1 } }, { defer: true }] },
      });
      await page.getByText(language === 'zh-CN' ? '准备画板中...' : 'Preparing your workspace...').waitFor();
      // On the page's own colour, the one the entry page names for the native window.
      expect(await bootColours(page)).toEqual({ theme: '#fff8f0', page: PAGE_COLOUR, boot: PAGE_COLOUR });
      await h.screenshot(page, `booting-${language}`);
      await h.settle(page, 'load_config_command', { ok: { config_version: 1 } });
      await page.getByRole('button', { name: TEXTS[language].settings, exact: true }).waitFor();
    }
  });

  it('shows the boot screen before any script runs, as the application then draws it', async () => {
    // The entry page alone: its script answers nothing.
    const entry = await h.open({
      beforeLoad: async (p) => {
        await p.route(/\/assets\/index-[\w-]+\.js$/, (route) => route.fulfill({ contentType: 'text/javascript', body: '' }));
      },
    });
    expect(await bootColours(entry)).toEqual({ theme: '#fff8f0', page: PAGE_COLOUR, boot: PAGE_COLOUR });
    const ring = await entry.locator('#root .loading-ring').boundingBox();
    const booting = await h.open({ replies: { load_config_command: [{ ok: { config_version: 1 } }, { defer: true }] } });
    await booting.getByText('Preparing your workspace...').waitFor();
    expect(await booting.locator('.loading-ring').boundingBox()).toEqual(ring);
  });

  it('switches every text at once and stores the language', async () => {
    const page = await h.open({ language: 'en-US' });
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByText('Spring drawing contest is open!').waitFor();
    await page.getByLabel('Language').selectOption('zh-CN');
    await page.getByText('默认保存位置').waitFor();
    await page.getByText('工作台即将升级').waitFor();
    const saves = await h.calls(page, 'save_config_command');
    expect(saves.map((c) => c.args)).toEqual([{ request: { save_path: '/home/mia/Pictures/Pastelo', locale: 'zh-CN' } }]);
  });

  it('boots in the stored language over the system one', async () => {
    const page = await h.open({
      language: 'en-US',
      replies: { load_config_command: { ok: { config_version: 1, locale: 'zh-CN' } } },
    });
    await page.getByText('工作台即将升级').waitFor();
  });

  it('survives a back end that refuses, answers wrongly or never answers', async () => {
    const page = await h.open({
      replies: {
        load_config_command: { error: 'Command load_config_command not found' },
        get_settings: { error: { code: '000002', message: '内部错误，请重试', requestId: 'get-settings-1' } },
        select_folder: { never: true },
        check_update: { ok: { has_update: 'maybe', force: 1 } },
      },
    });
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByText('Internal error. Please try again.').waitFor();
    // Nothing could be read, and nothing is made up.
    expect(await page.getByTestId('save-path').innerText()).toBe('Not available');
    expect(await page.getByTestId('version').innerText()).toBe('Not available');
    await page.getByRole('button', { name: 'Change', exact: true }).click();
    const busy = page.getByRole('button', { name: 'Updating...' });
    await busy.waitFor();
    expect(await busy.getAttribute('aria-disabled')).toBe('true');
    expect(await page.locator('body').innerText()).not.toContain('[object');
  });

  it('answers the first press on the gear in its frame, and never shows a value it has not read', async () => {
    // Right after start: the sections' chunk and the settings are still on their way.
    const page = await h.open({ replies: { get_settings: { defer: true } } });
    const gear = page.getByRole('button', { name: 'Settings', exact: true });
    await gear.waitFor();
    // Every text the panel's values ever show, and how many frames the press takes to show it.
    const frames = await page.evaluate(() => {
      const texts = new Set<string>();
      const record = () =>
        document.querySelectorAll('[data-testid="save-path"], [data-testid="version"]').forEach((el) => texts.add((el as HTMLElement).innerText));
      new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true });
      (window as any).__texts = texts;
      return new Promise<number>((resolve) => {
        let count = 0;
        const frame = () => {
          count += 1;
          const shown = document.querySelector('.settings-layer--open') && getComputedStyle(document.querySelector('.settings-panel')!).visibility === 'visible';
          if (shown || count === 10) resolve(count);
          else requestAnimationFrame(frame);
        };
        document.querySelector<HTMLElement>('.main-page__gear')!.click();
        requestAnimationFrame(frame);
      });
    });
    // The very next frame shows the panel on its way in, not a frame later.
    expect(frames).toBe(1);
    await page.getByRole('dialog', { name: 'Settings' }).getByText('Loading...').waitFor();
    await h.settle(page, 'get_settings', DEFAULT_REPLIES.get_settings as { ok: unknown });
    await page.getByText('/home/mia/Pictures/Pastelo').waitFor();
    await page.getByText('v0.1.0').waitFor();
    const texts = await page.evaluate(() => [...(window as any).__texts as Set<string>]);
    expect(texts.filter((text) => text !== '')).toEqual(expect.arrayContaining(['/home/mia/Pictures/Pastelo', 'v0.1.0']));
    for (const invented of ['Not set', 'v0.0.0', 'v1.0.0', 'Not available']) expect(texts).not.toContain(invented);
  });

  it('keeps the ring still for someone who asked for reduced motion', async () => {
    const page = await h.open({
      beforeLoad: async (p) => {
        await p.emulateMedia({ reducedMotion: 'reduce' });
        await p.clock.install();
      },
    });
    await page.getByText('Workspace upgrading soon').waitFor();
    await page.clock.runFor(2000);
    expect(await page.locator('.loading-ring').evaluate((el) => (el as HTMLElement).style.transform)).toBe('');
  });

  it("shows the first screen from the main chunk alone, and the panel's frame before its sections' chunk", async () => {
    const held: (() => Promise<void>)[] = [];
    let holding = true;
    const page = await h.open({
      beforeLoad: async (p) => {
        await p.route(/\/assets\/(?!index-)[^/]+\.(js|css)$/, (route) => {
          if (holding) held.push(() => route.continue());
          else void route.continue();
        });
      },
    });
    await page.getByText('Workspace upgrading soon').waitFor();
    await page.getByRole('button', { name: 'Settings', exact: true }).waitFor();
    // Fetched while idle, not needed to draw: the page stands while they are held back.
    await expect.poll(() => held.length).toBeGreaterThan(0);
    // Opened before its sections are here: the frame slides in at once and says it is loading.
    const gear = page.getByRole('button', { name: 'Settings', exact: true });
    await gear.focus();
    await page.keyboard.press('Enter');
    await page.locator('.settings-layer--open').waitFor();
    expect(await page.getByRole('dialog', { name: 'Settings' }).getByText('Loading...').isVisible()).toBe(true);
    expect(await focusedLabel(page)).toBe('Close settings');
    holding = false;
    for (const release of held.splice(0)) await release();
    await page.getByText('Spring drawing contest is open!').waitFor();
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.settings-layer--open'));
    expect(await gear.evaluate((el) => document.activeElement === el)).toBe(true);
  });

  it('runs no animation while idle, and turns its spinner in quarter steps once a second', async () => {
    const page = await h.open({ beforeLoad: (p) => p.clock.install() });
    await page.getByText('Workspace upgrading soon').waitFor();
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 5000);
    const ring = page.locator('.loading-ring');
    const degrees = async () => Number(/rotate\((\d+)deg\)/.exec(await ring.evaluate((el) => (el as HTMLElement).style.transform))?.[1] ?? 0);
    const start = await degrees();
    await page.clock.runFor(250);
    expect(await degrees()).toBe((start + 90) % 360);
    await page.clock.runFor(750);
    expect(await degrees()).toBe(start);
    // Only the timer turns it: no animation keeps the engine painting frame after frame.
    expect(await page.evaluate(() => document.getAnimations().map((a) => (a as CSSAnimation).animationName))).toEqual([]);
  });

  it('boots in a plain browser without the bridge', async () => {
    const page = await h.open({ language: 'zh-CN', bridge: false });
    await page.getByText('工作台即将升级').waitFor();
  });

  it('shows nothing on an unknown route', async () => {
    const page = await h.open({ hash: '#/nowhere' });
    await page.locator('#root').waitFor({ state: 'attached' });
    await page.waitForFunction(() => !document.querySelector('[role="status"]'));
    expect(await page.locator('#root').innerText()).toBe('');
  });
});
