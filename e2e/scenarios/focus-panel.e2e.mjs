// Focus, the settings panel and notices in the real window, by real keys and pointer: every
// control the keyboard reaches shows a ring (computed style and pixels on screen), the open
// panel keeps Tab inside it past a notice, a busy button keeps focus, dialogs that opened by
// themselves give focus to the gear, a press on the forced dialog's backdrop leaves Return
// working, the first opening after start shows its frame at once and no made-up value, a
// notice waits while the pointer rests on it, the panel shows that it scrolls. Also prints
// how many frames the panel's slide gets.
import { assert } from '../lib/assert.mjs';
import { framesDuring, spread } from '../lib/frames.mjs';
import { KEY, press } from '../lib/keyboard.mjs';
import { EN, noticeText, waitForNotice, ZH } from '../lib/pages.mjs';
import { changedAround, decodePng } from '../lib/png.mjs';
import { publishRelease } from '../lib/release.mjs';
import { ORIGIN } from '../lib/release-server.mjs';
import { scenario } from '../lib/runner.mjs';
import { flowSeen, modalText, watchFlow } from '../lib/update.mjs';
import { staysFalse, waitFor } from '../lib/wait.mjs';

const panelOpen = (app) => app.session.execute('return !!document.querySelector(".settings-layer--open")');

/**
 * The focused control: its name, the layer or page part holding it, its ring as computed
 * (on itself, or on its frame when that draws it) and its box on screen.
 */
function focused(app) {
  return app.session.execute(`
    const active = document.activeElement;
    if (!active || active === document.body) return { name: 'the page', holder: 'page' };
    window.__e2eFocused = active;
    const ringOf = (el) => {
      const style = getComputedStyle(el);
      return { style: style.outlineStyle, width: parseFloat(style.outlineWidth) };
    };
    const own = ringOf(active);
    const host = own.style === 'none' && active.parentElement && ringOf(active.parentElement).style !== 'none' ? active.parentElement : active;
    const part = active.closest('dialog, .settings-panel, .main-page, .toast');
    const label = active.labels && active.labels[0] ? active.labels[0].textContent : null;
    // Its text as read out: without the icons' ligature names.
    const visible = active.cloneNode(true);
    visible.querySelectorAll('[aria-hidden="true"]').forEach((icon) => icon.remove());
    const box = host.getBoundingClientRect();
    return {
      name: active.getAttribute('aria-label') || label || visible.textContent.trim() || active.tagName.toLowerCase(),
      holder: part ? part.getAttribute('data-testid') || part.className.split(' ')[0] : 'elsewhere',
      ring: ringOf(host),
      box: { x: box.x, y: box.y, width: box.width, height: box.height },
    };
  `);
}

/** The focused control shows a ring: solid, 2 px or more, and on screen at 3:1 all round. */
async function expectRing(app, where) {
  const focus = await focused(app);
  assert.equal(focus.holder, where, `focus is on ${focus.name} in ${focus.holder}, not in ${where}`);
  assert.equal(focus.ring.style, 'solid', `${focus.name}: the ring's style`);
  assert.ok(focus.ring.width >= 2, `${focus.name}: the ring is ${focus.ring.width} px wide`);
  // Transitions of the control (colours under the pointer) settle first.
  await new Promise((resolve) => setTimeout(resolve, 200));
  const withRing = decodePng(await app.session.screenshot());
  await app.session.execute('window.__e2eFocused.blur()');
  const without = decodePng(await app.session.screenshot());
  await app.session.execute('window.__e2eFocused.focus()');
  const changed = changedAround(without, withRing, focus.box);
  const perimeter = Math.round(2 * (focus.box.width + focus.box.height));
  assert.ok(changed >= perimeter, `${focus.name}: focus changes ${changed} pixels around it by 3:1, fewer than its perimeter ${perimeter}`);
  return focus.name;
}

/** Presses Tab (or Shift+Tab) `times` times; focus must stay in `where` and show its ring each time. Returns the names reached. */
async function tabRound(app, where, { times, shift = false }) {
  const names = new Set();
  for (let i = 0; i < times; i += 1) {
    await press(app, KEY.tab, { shift });
    names.add(await expectRing(app, where));
  }
  return [...names];
}

/** Real pointer input: moves to (x, y) in the page, and clicks there when asked. */
async function pointer(app, x, y, { click = false } = {}) {
  const actions = [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0 }];
  if (click) actions.push({ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 });
  await app.session.call('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });
}

const rectOf = (app, selector) =>
  app.session.execute('const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height };', selector);

// Records, from before the first press on the gear, every text the panel's values show and
// the frames drawn after the press until the panel shows.
const FIRST_OPENING_RECORDER = `
  const seen = { texts: [], pressedAt: null, framesUntilShown: null };
  window.__e2eFirstOpening = seen;
  const record = () => document.querySelectorAll('[data-testid="save-path"], [data-testid="version"]').forEach((el) => {
    if (!seen.texts.includes(el.innerText)) seen.texts.push(el.innerText);
  });
  new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true });
  record();
  document.addEventListener('click', () => {
    if (seen.pressedAt !== null) return;
    seen.pressedAt = performance.now();
    let frames = 0;
    const frame = () => {
      frames += 1;
      const panel = document.querySelector('.settings-panel');
      const shown = document.querySelector('.settings-layer--open') && panel && getComputedStyle(panel).visibility === 'visible';
      if (shown || frames === 30) seen.framesUntilShown = frames;
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }, true);
`;

/** Resizes the app's window and waits until the page has the new size. */
async function resizeWindow(world, app, width, height) {
  const window = await world.desktop.mainWindow(app.pid);
  const fits = () => app.session.execute('return window.innerWidth === arguments[0] && window.innerHeight === arguments[1]', width, height);
  // A window the compositor has only just placed may take the first request as its initial
  // size and answer it with its own: ask again until the page has the size.
  let asked = 0;
  await waitFor(async () => {
    if (await fits()) return true;
    if (asked++ % 20 === 0) await world.desktop.resize(window, width, height);
    return false;
  }, { timeout: 30000, what: `the page to be ${width}×${height}` });
}

scenario('focus: first opening, rings and the open panel by real keys, busy buttons, notices that wait while read', async (world) => {
  await world.startDesktop();
  publishRelease(world.www, {
    version: '0.0.9',
    announcement: {
      text: 'Spring drawing contest',
      detail: 'New **crayon** brushes are on the way.\n\n- Softer edges\n- Brighter colours\n\nSee [the rules](https://localhost:47443/rules).',
      link_text: 'Read more',
      link_url: `${ORIGIN}/events/spring`,
    },
  });
  await world.startServer();
  const app = await world.launch({ language: 'en-US' });
  await waitFor(() => app.session.execute('return !!document.querySelector(".main-page__gear")'), { what: 'the gear' });
  // A tiling compositor gives the window the whole screen: the checks below are for 800×600.
  await resizeWindow(world, app, 800, 600);
  await app.session.execute(FIRST_OPENING_RECORDER);

  // The first press right after start: the panel shows in the next frame, its values only once read.
  await app.clickLabelled(EN.settings);
  await waitFor(async () => (await app.session.execute('return document.querySelector(\'[data-testid="version"]\')?.innerText')) === 'v0.1.0', { what: 'the version' });
  const first = await app.session.execute('return window.__e2eFirstOpening');
  assert.equal(first.framesUntilShown, 1, `frames drawn after the press until the panel showed: ${first.framesUntilShown}`);
  for (const invented of ['Not set', 'v0.0.0', 'v1.0.0', 'Not available']) {
    assert.ok(!first.texts.includes(invented), `the panel showed "${invented}" before its values: ${JSON.stringify(first.texts)}`);
  }
  assert.ok(first.texts.includes(`${world.home}/Downloads`), `the save folder was shown: ${JSON.stringify(first.texts)}`);
  await app.screenshot('first-opening');

  // Escape closes it and focus is on the gear; Return opens it again, now with the announcement.
  await press(app, KEY.escape);
  await waitFor(async () => !(await panelOpen(app)), { what: 'Escape to close the panel' });
  assert.equal((await focused(app)).name, EN.settings, 'focus after the panel closed');
  await expectRing(app, 'main-page');
  await press(app, KEY.enter);
  await waitFor(() => app.session.execute('return !!document.querySelector(".settings-announcement__link")'), { what: 'the announcement in the panel' });

  // At 800×600 the announcement's button lies below the fold: the panel shows that it scrolls.
  const scroll = await app.session.execute(`
    const body = document.querySelector('.settings-body');
    return { overflows: body.scrollHeight > body.clientHeight + 1, bar: body.offsetWidth - body.clientWidth,
      hint: document.querySelector('.settings-scroll').getAttribute('data-more-below'),
      shadow: getComputedStyle(document.querySelector('.settings-scroll'), '::after').content };
  `);
  assert.ok(scroll.overflows, 'the panel scrolls at 800×600 in English');
  assert.ok(scroll.bar > 0, `the panel's scroll bar takes room: ${scroll.bar} px`);
  assert.equal(scroll.hint, 'true', 'the panel says more lies below');
  assert.notEqual(scroll.shadow, 'none', 'the shadow at its lower edge');
  await app.screenshot('panel-scrolls');

  // Tab goes round the panel's controls, each with its ring, and never leaves it.
  const reached = await tabRound(app, 'settings-panel', { times: 7 });
  for (const name of [EN.closeSettings, EN.change, EN.languageLabel, EN.check, 'the rules', 'Read more']) {
    assert.ok(reached.includes(name), `Tab reaches "${name}" in the panel: ${JSON.stringify(reached)}`);
  }

  // "Check for updates" turns busy and back: focus stays on it, then a notice comes beside the
  // panel, and Tab still goes round the panel only, both ways.
  for (let i = 0; i < 10 && (await focused(app)).name !== EN.check; i += 1) await press(app, KEY.tab);
  await press(app, KEY.enter);
  await waitForNotice(app, "You're up to date");
  const afterCheck = await focused(app);
  assert.equal(afterCheck.name, EN.check, `focus after the check is on ${afterCheck.name} in ${afterCheck.holder}`);
  await tabRound(app, 'settings-panel', { times: 7 });
  await tabRound(app, 'settings-panel', { times: 7, shift: true });

  // A notice stays while the pointer rests on it, and goes a moment after the pointer left.
  await app.clickText(EN.check);
  await waitForNotice(app, "You're up to date");
  const close = await rectOf(app, '.toast__close');
  assert.ok(close.width >= 24 && close.height >= 24, `the notice's close button is ${close.width}×${close.height} px`);
  const toast = await rectOf(app, '.toast');
  await pointer(app, toast.x + toast.width / 2, toast.y + toast.height / 2);
  await staysFalse(async () => (await noticeText(app)) === null, { period: 5000, what: 'the notice to go while the pointer rests on it' });
  await pointer(app, 10, 590);
  await waitFor(async () => (await noticeText(app)) === null, { timeout: 5000, what: 'the notice to go once the pointer left' });

  await press(app, KEY.escape);
  await waitFor(async () => !(await panelOpen(app)), { what: 'Escape to close the panel' });
  assert.equal((await focused(app)).name, EN.settings, 'focus after the panel closed');
});

scenario('focus: dialogs that opened by themselves give focus to the gear; a press beside the forced one keeps Return working', async (world) => {
  await world.startDesktop();
  publishRelease(world.www, { version: '0.2.0', changelog: ['新增彩虹画笔'] });
  await world.startServer();
  let app = await world.launch();
  await waitFor(() => modalText(app, 'update-dialog'), { what: 'the optional update dialog' });
  await press(app, KEY.tab);
  await press(app, KEY.tab, { shift: true });
  assert.equal(await expectRing(app, 'update-dialog'), ZH.updateNow, 'the focused control');
  await press(app, KEY.tab);
  await expectRing(app, 'update-dialog');
  await press(app, KEY.escape);
  await waitFor(async () => (await modalText(app, 'update-dialog')) === null, { what: 'Escape to skip the offer' });
  const afterSkip = await focused(app);
  assert.equal(afterSkip.name, ZH.settings, `focus after the offer went is on ${afterSkip.name} in ${afterSkip.holder}`);
  await expectRing(app, 'main-page');
  await app.clickTray('退出');
  await app.waitForExit();
  await app.close();

  // The forced dialog: a press on its backdrop and one on its text leave focus on its button,
  // and Return starts the update.
  publishRelease(world.www, { version: '0.2.0', force: true, changelog: ['安全修复'] });
  app = await world.launch();
  await waitFor(() => modalText(app, 'force-modal'), { what: 'the forced update dialog' });
  await watchFlow(app);
  await pointer(app, 10, 10, { click: true });
  const title = await rectOf(app, '[data-testid="force-modal"] h2');
  await pointer(app, title.x + title.width / 2, title.y + title.height / 2, { click: true });
  const afterPress = await focused(app);
  assert.equal(afterPress.name, ZH.updateNow, `focus after the presses is on ${afterPress.name} in ${afterPress.holder}`);
  await press(app, KEY.enter);
  await waitFor(async () => (await flowSeen(app)).states.includes('downloading'), { what: 'Return to start the update' });
  assert.ok(await modalText(app, 'force-modal') ?? await modalText(app, 'force-error-modal'), 'the forced dialog stays');
});

/** What a press showed of the slide: frames drawn in all, while it moved, its distinct positions and the longest wait for a frame. */
function slide({ frames, lefts }) {
  const settled = lefts.findIndex((left, i) => lefts.slice(i).every((l) => l === lefts.at(-1)));
  const moving = frames.slice(0, settled + 1);
  const gaps = moving.slice(1).map((t, i) => t - moving[i]);
  return { frames: frames.length, moving: moving.length, positions: new Set(lefts).size, gap: Math.max(moving[0] ?? 0, ...gaps), endsAt: moving.at(-1) ?? 0 };
}

const show = (s) => `${s.frames} frames, ${s.positions} positions until ${s.endsAt} ms (longest wait ${s.gap} ms)`;

// Not a pass/fail check (speed is for benchmarks): prints how smoothly the panel slides.
scenario('panel motion: frames drawn while the settings panel opens and closes', async (world) => {
  await world.startDesktop({ screen: '1920x1080x24' });
  publishRelease(world.www, { version: '0.0.9' });
  await world.startServer();
  for (const [width, height] of [[800, 600], [1366, 768]]) {
    const app = await world.launch({ language: 'en-US' });
    await app.waitForText(EN.workspace);
    await resizeWindow(world, app, width, height);
    await waitFor(() => app.session.execute('return !!document.querySelector(".settings-panel")'), { what: 'the panel to be in the page' });
    const rounds = { opening: [], closing: [] };
    for (let round = 0; round < 7; round += 1) {
      const open = slide(await framesDuring(app, "document.querySelector('.main-page__gear').click();", { selector: '.settings-panel' }));
      await waitFor(async () => (await panelOpen(app)) && app.session.execute('return !document.querySelector(".settings-loading")'), { what: 'the panel to load' });
      await new Promise((resolve) => setTimeout(resolve, 500));
      const close = slide(await framesDuring(app, "document.querySelector('.settings-close').click();", { selector: '.settings-panel' }));
      await waitFor(async () => !(await panelOpen(app)), { what: 'the panel to close' });
      await new Promise((resolve) => setTimeout(resolve, 500));
      console.log(`    ${width}×${height} round ${round}: opening ${show(open)}; closing ${show(close)}`);
      if (round === 0) continue; // the first opening also loads the panel's data for the first time
      rounds.opening.push(open);
      rounds.closing.push(close);
    }
    for (const [what, list] of Object.entries(rounds)) {
      const of = (key) => spread(list.map((s) => s[key]));
      console.log(`    ${width}×${height} ${what}: frames in 600 ms ${of('frames')}; frames while it moved ${of('moving')}; positions drawn ${of('positions')}; longest wait ${of('gap')} ms`);
    }
    await app.close();
  }
});
