// What a keyboard user sees of focus: the ring's computed style, and the pixels it changes.
import type { Page } from 'playwright-core';

export interface FocusRing {
  /** The focused element, by its name as read out (or its tag). */
  name: string;
  /** The element that draws the ring: the focused one, or its frame when that draws it. */
  drawnBy: string;
  outline: { style: string; width: number };
  /** Pixels around the element that focus changes by 3:1 or more (WCAG's focus contrast). */
  ringPixels: number;
  /** The element's perimeter in px: a ring one pixel wide all round changes this many. */
  perimeter: number;
}

const MARGIN = 8;

/** The focused element, and the element that draws its ring (itself unless its frame has the outline). */
function describeFocus(page: Page) {
  return page.evaluate((margin) => {
    const active = document.activeElement as HTMLElement | null;
    if (!active || active === document.body) return null;
    const hasRing = (el: Element) => getComputedStyle(el).outlineStyle !== 'none' && parseFloat(getComputedStyle(el).outlineWidth) > 0;
    const host = hasRing(active) || !active.parentElement || !hasRing(active.parentElement) ? active : active.parentElement;
    const style = getComputedStyle(host);
    const box = host.getBoundingClientRect();
    const visible = active.cloneNode(true) as HTMLElement;
    visible.querySelectorAll('[aria-hidden="true"]').forEach((icon) => icon.remove());
    const label = (active as HTMLSelectElement).labels?.[0]?.textContent;
    const name = active.getAttribute('aria-label') ?? label ?? ((visible.textContent ?? '').trim() || active.tagName.toLowerCase());
    const x = Math.max(0, Math.floor(box.x - margin));
    const y = Math.max(0, Math.floor(box.y - margin));
    return {
      name,
      drawnBy: host === active ? 'itself' : host.className.split(' ')[0]!,
      outline: { style: style.outlineStyle, width: parseFloat(style.outlineWidth) },
      box: { x: box.x - x, y: box.y - y, width: box.width, height: box.height },
      clip: {
        x,
        y,
        width: Math.min(window.innerWidth, Math.ceil(box.right + margin)) - x,
        height: Math.min(window.innerHeight, Math.ceil(box.bottom + margin)) - y,
      },
    };
  }, MARGIN);
}

/**
 * Compares two pictures of the same clip in a blank page of the browser (canvas reads
 * PNG): counts the pixels outside `box` whose colour differs by a contrast of 3:1 or more.
 */
async function changedRing(decoder: Page, focused: Buffer, unfocused: Buffer, box: { x: number; y: number; width: number; height: number }) {
  return decoder.evaluate(
    async ([a, b, inner]) => {
      const pixels = async (base64: string) => {
        const image = new Image();
        image.src = `data:image/png;base64,${base64}`;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext('2d')!;
        context.drawImage(image, 0, 0);
        return context.getImageData(0, 0, image.width, image.height);
      };
      const [one, two] = [await pixels(a), await pixels(b)];
      const channel = (v: number) => {
        const c = v / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      };
      const luminance = (d: Uint8ClampedArray, i: number) => 0.2126 * channel(d[i]!) + 0.7152 * channel(d[i + 1]!) + 0.0722 * channel(d[i + 2]!);
      let count = 0;
      for (let y = 0; y < one.height; y += 1) {
        for (let x = 0; x < one.width; x += 1) {
          const inside = x >= inner.x && x < inner.x + inner.width && y >= inner.y && y < inner.y + inner.height;
          if (inside) continue;
          const i = (y * one.width + x) * 4;
          const [l1, l2] = [luminance(one.data, i), luminance(two.data, i)];
          if ((Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05) >= 3) count += 1;
        }
      }
      return count;
    },
    [focused.toString('base64'), unfocused.toString('base64'), box] as const,
  );
}

/**
 * The ring of the element focused now, as drawn: pictures of it with focus and without
 * (focus taken away and put back, which keeps the page in keyboard mode).
 */
export async function focusRing(page: Page, decoder: Page): Promise<FocusRing | null> {
  const focus = await describeFocus(page);
  if (!focus) return null;
  // Entry animations and transitions settle first (a spinner turns on).
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity),
  );
  const shot = () => page.screenshot({ clip: focus.clip, caret: 'hide' });
  const focused = await shot();
  const element = await page.evaluateHandle(() => document.activeElement as HTMLElement);
  await element.evaluate((el) => el.blur());
  const unfocused = await shot();
  await element.evaluate((el) => el.focus());
  await element.dispose();
  const box = { x: Math.floor(focus.box.x), y: Math.floor(focus.box.y), width: Math.ceil(focus.box.width), height: Math.ceil(focus.box.height) };
  return {
    name: focus.name,
    drawnBy: focus.drawnBy,
    outline: focus.outline,
    ringPixels: await changedRing(decoder, focused, unfocused, box),
    perimeter: Math.round(2 * (focus.box.width + focus.box.height)),
  };
}
