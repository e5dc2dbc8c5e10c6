import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageHarness } from './harness';
import { SEVEN_NOTES } from './notes';

const OPTIONAL = { announcement_updated: false, changelog: SEVEN_NOTES, force: false, has_update: true, version: '0.2.0' };
const FORCED = { ...OPTIONAL, force: true };

/** Where focus is: a short description that names the dialog or page part holding it. */
function focusPlace(page: Page) {
  return page.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body) return 'page';
    const holder = active.closest('dialog, .settings-panel, .main-page, .toast');
    const where = holder?.getAttribute('data-testid') ?? holder?.className.split(' ')[0] ?? 'elsewhere';
    if (active === holder) return `${where}: itself`;
    // Its name as read out: the label, or the text without the icons' ligature names.
    const visible = active.cloneNode(true) as HTMLElement;
    visible.querySelectorAll('[aria-hidden="true"]').forEach((icon) => icon.remove());
    const label = (active as HTMLSelectElement).labels?.[0]?.textContent;
    const name = active.getAttribute('aria-label') ?? label ?? (visible.textContent ?? '').trim();
    return `${where}: ${name || active.tagName.toLowerCase()}`;
  });
}

describe('keyboard and focus in the built page', () => {
  const h = usePageHarness();

  it('never lets the keyboard out of the forced dialog', async () => {
    const page = await h.open({ replies: { check_update: { ok: FORCED }, start_update: { never: true } } });
    await page.getByTestId('force-modal').waitFor();
    expect(await focusPlace(page)).toBe('force-modal: Update now');
    const places = new Set<string>();
    for (const key of [...Array(8).fill('Tab'), ...Array(8).fill('Shift+Tab'), 'Escape', 'Escape', 'Escape']) {
      await page.keyboard.press(key);
      places.add(await focusPlace(page));
      await page.keyboard.press('Enter');
      places.add(await focusPlace(page));
    }
    // Never the page itself, where Chromium parks focus between the last control and the first.
    expect([...places].sort()).toEqual(['force-modal: Update now', "force-modal: What's new"]);
    expect(await page.getByTestId('force-modal').isVisible()).toBe(true);
    expect(await page.locator('.settings-layer--open').count()).toBe(0);
    expect(await h.calls(page, 'get_settings')).toEqual([]);
  });

  it('keeps the forced dialog over a click anywhere around it, with focus on its button for Return', async () => {
    const page = await h.open({ replies: { check_update: { ok: FORCED }, start_update: { never: true } } });
    await page.getByTestId('force-modal').waitFor();
    await page.mouse.click(780, 30);
    await page.getByTestId('force-modal').locator('.modal-backdrop').click({ position: { x: 10, y: 10 } });
    expect(await page.getByTestId('force-modal').isVisible()).toBe(true);
    expect(await page.locator('.settings-layer--open').count()).toBe(0);
    // A click on its text, too.
    await page.getByTestId('force-modal').getByRole('heading', { level: 2 }).click();
    expect(await focusPlace(page)).toBe('force-modal: Update now');
    await page.keyboard.press('Enter');
    await page.getByTestId('force-modal').getByText('Downloading...').waitFor();
    expect(await h.calls(page, 'start_update')).toHaveLength(1);
  });

  it('moves focus into the settings panel, keeps it there past a notice and gives it back to the gear', async () => {
    const page = await h.open();
    const gear = page.getByRole('button', { name: 'Settings', exact: true });
    await gear.focus();
    await page.keyboard.press('Enter');
    await page.getByText('Spring drawing contest is open!').waitFor();
    expect(await focusPlace(page)).toBe('settings-panel: Close settings');
    // A notice beside the panel is not part of it: Tab never goes there, nor to the page.
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.locator('.toast').getByText('Save location updated').waitFor();
    const places = new Set<string>();
    for (const key of [...Array(7).fill('Tab'), ...Array(7).fill('Shift+Tab')]) {
      await page.keyboard.press(key);
      places.add(await focusPlace(page));
    }
    expect([...places].sort()).toEqual(
      ['Close settings', 'Change', 'Language', 'Check for updates', 'Read more'].map((name) => `settings-panel: ${name}`).sort(),
    );
    // A press on the panel's text leaves focus on a control, where keys still work.
    await page.getByText('Default save location').click();
    expect(await focusPlace(page)).toMatch(/^settings-panel: /);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.settings-layer--open'));
    expect(await focusPlace(page)).toBe('main-page: Settings');
  });

  it.each([
    ['Change', 'Updating...', { select_folder: { never: true } }],
    ['Check for updates', 'Checking...', { check_update: [{ ok: { has_update: false } }, { never: true }] }],
    ['Read more', 'Opening...', { open_external_link: { never: true } }],
  ])('keeps focus on "%s" while it is busy', async (name, busy, replies) => {
    const page = await h.open({ replies: replies as never });
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByText('Spring drawing contest is open!').waitFor();
    await page.getByRole('button', { name, exact: true }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: busy }).waitFor();
    expect(await focusPlace(page)).toBe(`settings-panel: ${busy}`);
    // Pressed again while busy, it does nothing more.
    await page.keyboard.press('Enter');
    const command = Object.keys(replies)[0]!;
    expect(await h.calls(page, command)).toHaveLength(command === 'check_update' ? 2 : 1);
  });

  it.each([
    ['an offer that came at start, skipped', { check_update: { ok: OPTIONAL } }, 'update-dialog'],
    ['the notes after an update, closed', {}, 'post-update-modal'],
  ])('gives focus to the gear when a dialog that opened by itself goes: %s', async (_name, replies, testId) => {
    const page = await h.open({ replies: replies as never });
    await page.locator('.main-page').waitFor();
    if (testId === 'post-update-modal') await h.emit(page, 'post-update-changelog', { ...OPTIONAL, has_update: false });
    await page.getByTestId(testId).waitFor();
    await page.keyboard.press('Escape');
    await page.getByTestId(testId).waitFor({ state: 'detached' });
    expect(await focusPlace(page)).toBe('main-page: Settings');
  });

  it('gives focus back to the panel when a notice is closed from the keyboard', async () => {
    const page = await h.open();
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByRole('button', { name: 'Change', exact: true }).click();
    await page.locator('.toast').getByText('Save location updated').waitFor();
    await page.locator('.toast button').focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('.toast')?.classList.contains('toast--hidden'));
    expect(await focusPlace(page)).toBe('settings-panel: Change');
  });

  it.each([
    ['the settings panel closes', 'panel'],
    ['the optional dialog skips its version', 'optional'],
    ['the optional dialog stays while the update runs', 'optional-busy'],
    ['the release notes close and are marked shown', 'notes'],
  ] as const)('Escape: %s', async (_name, kind) => {
    const replies = kind.startsWith('optional') ? { check_update: { ok: OPTIONAL }, start_update: { never: true } } : {};
    const page = await h.open({ replies: replies as never });
    if (kind === 'panel') {
      await page.getByRole('button', { name: 'Settings', exact: true }).click();
      await page.locator('.settings-layer--open').waitFor();
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('.settings-layer--open'));
      return;
    }
    if (kind === 'notes') {
      await page.locator('.main-page').waitFor();
      await h.emit(page, 'post-update-changelog', { ...OPTIONAL, has_update: false });
      await page.getByTestId('post-update-modal').waitFor();
      await page.keyboard.press('Escape');
      await page.getByTestId('post-update-modal').waitFor({ state: 'detached' });
      expect((await h.calls(page, 'save_config_command')).map((c) => c.args)).toEqual([{ request: { clear_post_update_changelog: true } }]);
      return;
    }
    const dialog = page.getByTestId('update-dialog');
    await dialog.waitFor();
    if (kind === 'optional-busy') {
      await page.keyboard.press('Enter');
      await dialog.getByText('Downloading...').waitFor();
      await page.keyboard.press('Escape');
      expect(await dialog.isVisible()).toBe(true);
      // The busy button keeps focus; it reads as disabled.
      expect(await focusPlace(page)).toBe('update-dialog: Update now');
      expect(await dialog.getByRole('button', { name: 'Update now' }).getAttribute('aria-disabled')).toBe('true');
      expect(await h.calls(page, 'save_config_command')).toEqual([]);
      return;
    }
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect((await h.calls(page, 'save_config_command')).map((c) => c.args)).toEqual([{ request: { dismissed_version: '0.2.0' } }]);
  });

  it('returns focus from a dialog opened in the panel to the button that opened it', async () => {
    const page = await h.open({ replies: { check_update: [{ ok: { ...OPTIONAL, has_update: false } }, { ok: OPTIONAL }] } });
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByText('Spring drawing contest is open!').waitFor();
    await page.getByRole('button', { name: 'Check for updates' }).focus();
    await page.keyboard.press('Enter');
    await page.getByTestId('update-dialog').waitFor();
    expect(await focusPlace(page)).toBe('update-dialog: Update now');
    // The panel is behind the dialog now: out of reach like the rest of the page.
    await page.locator('.settings-close').evaluate((button: HTMLElement) => button.focus());
    expect(await focusPlace(page)).toBe('update-dialog: Update now');
    await page.keyboard.press('Escape');
    await page.getByTestId('update-dialog').waitFor({ state: 'detached' });
    expect(await focusPlace(page)).toBe('settings-panel: Check for updates');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.settings-layer--open'));
    expect(await focusPlace(page)).toBe('main-page: Settings');
  });

  it('lays the release notes over an offer that arrives after them, and hands focus down when they close', async () => {
    const page = await h.open({ replies: { check_update: { defer: true } } });
    await page.locator('.main-page').waitFor();
    await h.emit(page, 'post-update-changelog', { ...OPTIONAL, has_update: false });
    await page.getByTestId('post-update-modal').waitFor();
    await h.settle(page, 'check_update', { ok: OPTIONAL });
    await page.getByTestId('update-dialog').waitFor();
    const onTop = await page.evaluate(() => !!document.elementFromPoint(400, 300)?.closest('[data-testid="post-update-modal"]'));
    expect(onTop).toBe(true);
    expect(await focusPlace(page)).toBe('post-update-modal: Got it');
    await page.keyboard.press('Escape');
    await page.getByTestId('post-update-modal').waitFor({ state: 'detached' });
    expect(await focusPlace(page)).toBe('update-dialog: Update now');
  });
});
