import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { type Browser, type BrowserContext, chromium, type Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect } from 'vitest';
import { serveDist, type PageServer } from './server';
import { DEFAULT_REPLIES, installStubBridge, type StubCall, type StubReplies } from './stubBridge';

const UI_ROOT = new URL('..', import.meta.url).pathname;
// Git-ignored: pictures to look at, not to compare.
export const SCREENSHOT_DIR = join(UI_ROOT, 'page-tests', 'out');
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const CHROMIUM = process.env.PASTELO_CHROMIUM ?? '/usr/bin/chromium';

export interface Viewport {
  width: number;
  height: number;
}

/** The window's size when it opens, and a common laptop screen. */
export const WINDOW: Viewport = { width: 800, height: 600 };
export const LARGE_WINDOW: Viewport = { width: 1280, height: 800 };

export interface AxeViolation {
  id: string;
  help: string;
  targets: string[];
}

export interface Harness {
  /** Opens the page in a fresh context (800×600 unless told) with the given system language and replies. */
  open(options?: {
    language?: string;
    replies?: StubReplies;
    hash?: string;
    bridge?: boolean;
    viewport?: Viewport;
    /** The system's request for more contrast (prefers-contrast: more). */
    contrast?: 'more' | 'no-preference';
    /** Runs before the page loads, e.g. to take over its clock. */
    beforeLoad?: (page: Page) => Promise<void>;
  }): Promise<Page>;
  calls(page: Page, command?: string): Promise<StubCall[]>;
  emit(page: Page, event: string, payload: unknown): Promise<void>;
  settle(page: Page, command: string, outcome: { ok: unknown } | { error: unknown }): Promise<void>;
  screenshot(page: Page, name: string): Promise<void>;
  /**
   * The accessibility rules the page breaks now, by axe-core. Elements matching
   * `contrastExempt` are spared the colour-contrast rule only.
   */
  axe(page: Page, options?: { contrastExempt?: string[] }): Promise<AxeViolation[]>;
}

/** One browser and one server per test file; the page's errors fail the test that caused them. */
export function usePageHarness(): Harness {
  let browser: Browser;
  let server: PageServer;
  let context: BrowserContext | undefined;
  let problems: string[] = [];

  beforeAll(async () => {
    server = await serveDist(join(UI_ROOT, 'dist'));
    // Playwright gives every launch a fresh temporary profile (--user-data-dir).
    browser = await chromium.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    });
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
  });

  afterEach(async () => {
    await context?.close();
    context = undefined;
    const seen = problems;
    problems = [];
    expect(seen, 'errors in the page').toEqual([]);
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  const stub = (page: Page) => page.evaluate.bind(page);

  return {
    async open({ language = 'en-US', replies = {}, hash = '', bridge = true, viewport = WINDOW, contrast = 'no-preference', beforeLoad } = {}) {
      await context?.close();
      context = await browser.newContext({ viewport, locale: language, contrast });
      const page = await context.newPage();
      page.on('pageerror', (error) => problems.push(`pageerror: ${error.message}`));
      page.on('console', (message) => {
        if (message.type() === 'error') problems.push(`console: ${message.text()}`);
      });
      if (bridge) await page.addInitScript(installStubBridge, { ...DEFAULT_REPLIES, ...replies });
      await beforeLoad?.(page);
      await page.goto(`${server.origin}/${hash}`);
      await page.evaluate(() => document.fonts.ready);
      return page;
    },
    async calls(page, command) {
      const all = await stub(page)(() => (window as any).__stub.calls as StubCall[]);
      return command ? all.filter((call) => call.command === command) : all;
    },
    async emit(page, event, payload) {
      await stub(page)(([e, p]) => (window as any).__stub.emit(e, p), [event, payload] as const);
    },
    async settle(page, command, outcome) {
      await stub(page)(([c, o]) => (window as any).__stub.settle(c, o), [command, outcome] as const);
    },
    async screenshot(page, name) {
      // Let transitions (300 ms at most) finish before the picture.
      await page.waitForTimeout(450);
      await page.screenshot({ path: join(SCREENSHOT_DIR, `${name}.png`) });
    },
    async axe(page, { contrastExempt = [] } = {}) {
      // Evaluated through the driver: the page's own policy admits no inline script.
      if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE_SOURCE);
      return page.evaluate(async (exempt) => {
        const result = await (window as any).axe.run(document, { resultTypes: ['violations'] });
        const spared = (v: any, n: any) =>
          v.id === 'color-contrast' && exempt.length > 0 && document.querySelector(n.target[0])?.matches(exempt.join(', '));
        return result.violations
          .map((v: any) => ({
            id: v.id,
            help: v.help,
            targets: v.nodes.filter((n: any) => !spared(v, n)).map((n: any) => n.target.join(' ')),
          }))
          .filter((v: any) => v.targets.length > 0);
      }, contrastExempt);
    },
  };
}
