import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { type Harness, usePageHarness } from './harness';
import type { StubReplies } from './stubBridge';

const OPTIONAL = { announcement_updated: false, changelog: ['Quicker start-up'], force: false, has_update: true, version: '0.2.0' };
const FORCED = { ...OPTIONAL, force: true };

/** Every element whose computed filter is not none, by a short name. */
function filtered(page: Page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('*')]
      .filter((el) => getComputedStyle(el).filter !== 'none')
      .map((el) => `${el.tagName.toLowerCase()}.${el.className}: ${getComputedStyle(el).filter}`),
  );
}

/** The filters on the element and on each of its ancestors: what would blur it. */
function blurOn(page: Page, selector: string) {
  return page.locator(selector).evaluate((el) => {
    const found: string[] = [];
    for (let at: Element | null = el; at; at = at.parentElement) {
      const filter = getComputedStyle(at).filter;
      if (filter !== 'none') found.push(filter);
    }
    return found;
  });
}

/** Waits until the page's content behind the overlays shows the filter (its transition ended). */
async function pageFilter(page: Page, filter: string) {
  await page.waitForFunction((want) => getComputedStyle(document.querySelector('.main-page')!).filter === want, filter);
}

const escape = (page: Page) => page.keyboard.press('Escape');

interface Case {
  replies?: StubReplies;
  open: (h: Harness, page: Page) => Promise<void>;
  top: string;
  radius: number;
  close?: (page: Page) => Promise<void>;
}

const CASES: [string, Case][] = [
  ['the settings panel', {
    open: async (_h, page) => {
      await page.getByRole('button', { name: 'Settings', exact: true }).click();
      await page.getByText('Spring drawing contest is open!').waitFor();
    },
    top: '.settings-panel',
    radius: 2,
    close: escape,
  }],
  ['the optional update dialog', {
    replies: { check_update: { ok: OPTIONAL } },
    open: async (_h, page) => page.getByTestId('update-dialog').waitFor(),
    top: '[data-testid="update-dialog"]',
    radius: 4,
    close: escape,
  }],
  ['the forced update dialog', {
    replies: { check_update: { ok: FORCED } },
    open: async (_h, page) => page.getByTestId('force-modal').waitFor(),
    top: '[data-testid="force-modal"]',
    radius: 4,
  }],
  ['the release notes', {
    open: async (h, page) => {
      await h.emit(page, 'post-update-changelog', { ...OPTIONAL, has_update: false });
      await page.getByTestId('post-update-modal').waitFor();
    },
    top: '[data-testid="post-update-modal"]',
    radius: 2,
    close: escape,
  }],
];

describe('blur behind overlays in the built page', () => {
  const h = usePageHarness();

  it('blurs nothing once the loading screen has gone and while no overlay shows', async () => {
    const page = await h.open({ replies: { load_config_command: [{ ok: { config_version: 1 } }, { defer: true }] } });
    await page.locator('.loading-fullscreen').waitFor();
    await h.settle(page, 'load_config_command', { ok: { config_version: 1 } });
    await page.locator('.main-page').waitFor();
    await page.waitForFunction(() => (window as any).__stub.calls.some((c: any) => c.command === 'check_update'));
    expect(await filtered(page)).toEqual([]);
  });

  it.each(CASES)('%s: blurs the page behind, not itself, and only while it shows', async (_name, c) => {
    const page = await h.open({ replies: c.replies ?? {} });
    await page.locator('.main-page').waitFor();
    await c.open(h, page);
    await pageFilter(page, `blur(${c.radius}px)`);
    expect(await blurOn(page, c.top)).toEqual([]);
    expect(await filtered(page)).toEqual([`main.main-page: blur(${c.radius}px)`]);
    if (!c.close) return;

    await c.close(page);
    await pageFilter(page, 'none');
    expect(await filtered(page)).toEqual([]);
  });

  it('never animates a blur: it comes once the panel has slid in and goes with the first frame of its leaving', async () => {
    const page = await h.open();
    await page.locator('.main-page').waitFor();
    // Which properties of the page and the panel change over time (a duration above zero).
    const animated = await page.evaluate(() =>
      ['.main-page', '.settings-panel'].flatMap((selector) => {
        const style = getComputedStyle(document.querySelector(selector)!);
        const durations = style.transitionDuration.split(', ');
        return style.transitionProperty.split(', ').filter((_p, i) => parseFloat(durations[i % durations.length]!) > 0);
      }),
    );
    expect(animated).toEqual(['transform']);
    // What the page's filter is in the frame after each press, and once the slide is over.
    const filterAfterPress = (selector: string) =>
      page.evaluate(
        (sel) =>
          new Promise<string>((resolve) => {
            document.querySelector<HTMLElement>(sel)!.click();
            requestAnimationFrame(() => resolve(getComputedStyle(document.querySelector('.main-page')!).filter));
          }),
        selector,
      );
    expect(await filterAfterPress('.main-page__gear')).toBe('none');
    await pageFilter(page, 'blur(2px)');
    expect(await filterAfterPress('.settings-close')).toBe('none');
  });

  it('keeps the notice beside the open panel sharp', async () => {
    const page = await h.open();
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByRole('button', { name: 'Change', exact: true }).click();
    await page.locator('.toast').getByText('Save location updated').waitFor();
    await pageFilter(page, 'blur(2px)');
    expect(await blurOn(page, '.toast')).toEqual([]);
  });

  it('blurs the open panel under a dialog, the page under both, and undoes it layer by layer', async () => {
    const page = await h.open({ replies: { check_update: [{ ok: { ...OPTIONAL, has_update: false } }, { ok: OPTIONAL }] } });
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByRole('button', { name: 'Check for updates' }).click();
    await page.getByTestId('update-dialog').waitFor();
    await pageFilter(page, 'blur(2px) blur(4px)');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.settings-panel')!).filter === 'blur(4px)');
    expect(await blurOn(page, '[data-testid="update-dialog"]')).toEqual([]);

    await escape(page);
    await page.getByTestId('update-dialog').waitFor({ state: 'detached' });
    await pageFilter(page, 'blur(2px)');
    expect(await blurOn(page, '.settings-panel')).toEqual([]);
    await escape(page);
    await pageFilter(page, 'none');
    expect(await filtered(page)).toEqual([]);
  });

  it('blurs an offer under the release notes that arrive on top of it', async () => {
    const page = await h.open({ replies: { check_update: { ok: OPTIONAL } } });
    await page.getByTestId('update-dialog').waitFor();
    await h.emit(page, 'post-update-changelog', { ...OPTIONAL, has_update: false });
    await page.getByTestId('post-update-modal').waitFor();
    await pageFilter(page, 'blur(4px) blur(2px)');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('[data-testid="update-dialog"]')!).filter === 'blur(2px)');
    expect(await blurOn(page, '[data-testid="post-update-modal"]')).toEqual([]);
  });
});
