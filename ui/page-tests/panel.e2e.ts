import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageHarness } from './harness';

const notice = (page: Page) => page.locator('.toast');
const noticeShown = (page: Page) => notice(page).evaluate((el) => !el.classList.contains('toast--hidden'));

/** Opens the panel, lets it load and makes it say something: a notice is up. */
async function panelWithNotice(page: Page) {
  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  await page.getByText('Spring drawing contest is open!').waitFor();
  await page.getByRole('button', { name: 'Change', exact: true }).click();
  await notice(page).getByText('Save location updated').waitFor();
}

describe('the settings panel and its notices in the built page', () => {
  const h = usePageHarness();

  it('shows that its body scrolls where it hides the announcement, and stops saying so at the end', async () => {
    const page = await h.open({ language: 'en-US' });
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByText('Spring drawing contest is open!').waitFor();
    const body = page.locator('.settings-body');
    const frame = page.locator('.settings-scroll');
    const state = () =>
      page.evaluate(() => {
        const box = document.querySelector('.settings-body') as HTMLElement;
        const edge = (which: '::before' | '::after') => getComputedStyle(box.parentElement!, which).content !== 'none';
        return {
          overflows: box.scrollHeight > box.clientHeight + 1,
          // Not a hidden scroll bar (headless Chromium hides every bar; the end-to-end suite sees it).
          scrollBar: getComputedStyle(box).scrollbarWidth,
          shadowAbove: edge('::before'),
          shadowBelow: edge('::after'),
        };
      });
    // At 800×600 the announcement's button lies below the fold.
    const button = page.getByRole('button', { name: 'Read more' });
    const [buttonBox, bodyBox] = [await button.boundingBox(), await body.boundingBox()];
    expect(buttonBox!.y + buttonBox!.height).toBeGreaterThan(bodyBox!.y + bodyBox!.height);
    expect(await state()).toEqual({ overflows: true, scrollBar: 'auto', shadowAbove: false, shadowBelow: true });
    expect(await frame.getAttribute('data-more-below')).toBe('true');

    await body.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
    await expect.poll(state).toMatchObject({ shadowAbove: true, shadowBelow: false });
    await h.screenshot(page, 'panel-scrolled-en-US');
  });

  it('brings a control below the fold into view when Tab reaches it', async () => {
    const page = await h.open({ language: 'en-US' });
    await page.getByRole('button', { name: 'Settings', exact: true }).focus();
    await page.keyboard.press('Enter');
    await page.getByText('Spring drawing contest is open!').waitFor();
    // Backwards from the close button: the announcement's button is the panel's last control.
    await page.keyboard.press('Shift+Tab');
    const button = page.getByRole('button', { name: 'Read more' });
    expect(await button.evaluate((el) => document.activeElement === el)).toBe(true);
    await expect
      .poll(async () => {
        const [buttonBox, bodyBox] = [await button.boundingBox(), await page.locator('.settings-body').boundingBox()];
        return buttonBox!.y + buttonBox!.height <= bodyBox!.y + bodyBox!.height;
      })
      .toBe(true);
  });

  it.each([
    ['the pointer rests on it', (page: Page) => notice(page).hover(), (page: Page) => page.mouse.move(5, 590)],
    [
      'focus is on its close button',
      (page: Page) => notice(page).locator('button').focus(),
      (page: Page) => page.getByRole('button', { name: 'Change', exact: true }).focus(),
    ],
  ])('keeps a notice while %s, and lets it go a moment after', async (_name, enter, leave) => {
    const page = await h.open();
    await panelWithNotice(page);
    await enter(page);
    // Past its 3 s: a late check can only find it kept longer, never shorter.
    await page.waitForTimeout(4500);
    expect(await noticeShown(page)).toBe(true);
    await leave(page);
    await expect.poll(() => noticeShown(page), { timeout: 10_000 }).toBe(false);
  });

  it('gives the close button of a notice a target of at least 24×24 px', async () => {
    const page = await h.open();
    await panelWithNotice(page);
    const box = (await notice(page).getByRole('button', { name: 'Close' }).boundingBox())!;
    expect(box.width).toBeGreaterThanOrEqual(24);
    expect(box.height).toBeGreaterThanOrEqual(24);
  });
});
