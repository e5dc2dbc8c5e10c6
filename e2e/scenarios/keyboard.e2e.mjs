// The keyboard in the real view, with real key events: the forced update dialog keeps focus
// whatever is pressed (Tab, Shift+Tab, Escape, Enter) and nothing behind it can be reached;
// Tab cycles inside the optional dialog and the settings panel; Escape closes the panel and
// focus goes back to the gear that opened it.
import { statSync } from 'node:fs';
import path from 'node:path';
import { assert, includes } from '../lib/assert.mjs';
import { focusIn, KEY, press } from '../lib/keyboard.mjs';
import { ZH } from '../lib/pages.mjs';
import { publishRelease } from '../lib/release.mjs';
import { scenario } from '../lib/runner.mjs';
import { flowSeen, makeDiskImage, modalText, watchFlow } from '../lib/update.mjs';
import { waitFor } from '../lib/wait.mjs';

const FORCED = '[data-testid="force-modal"]';
const OPTIONAL = '[data-testid="update-dialog"]';
const PANEL = '.settings-panel';
const GEAR = `[aria-label="${ZH.settings}"]`;
const settingsOpen = (app) => app.session.execute('return !!document.querySelector(".settings-layer--open")');

/**
 * Presses `key` `times` times. After each press the page must have the focus, inside
 * `selector`, and the settings panel must be as open as `panelOpen`. Returns what focus
 * rested on, each once.
 */
async function walk(app, selector, key, { times = 1, shift = false, panelOpen = false } = {}) {
  const name = `${shift ? 'Shift+' : ''}${Object.keys(KEY).find((k) => KEY[k] === key)}`;
  const visited = new Set();
  for (let i = 1; i <= times; i += 1) {
    await press(app, key, { shift });
    const focus = await focusIn(app, selector);
    assert.ok(focus.pageHasFocus && focus.inside, `after ${name} #${i} focus is on ${focus.active} (the page has focus: ${focus.pageHasFocus}), not inside ${selector}`);
    assert.equal(await settingsOpen(app), panelOpen, `the settings panel ${panelOpen ? 'closed' : 'opened'} after ${name} #${i}`);
    visited.add(focus.active);
  }
  return [...visited];
}

const focusMovesInto = (app, selector) =>
  waitFor(async () => (await focusIn(app, selector)).inside, { what: `focus to move into ${selector}` });

scenario('keyboard: the forced dialog keeps focus; Tab cycles in dialogs and the panel; Escape returns to the gear', async (world) => {
  await world.startDesktop();
  const image = makeDiskImage(world.dir, path.join(world.dir, 'images', 'Pastelo-0.2.0.dmg'));
  const { paths } = publishRelease(world.www, { version: '0.2.0', force: true, changelog: ['安全修复'], images: { macos: image } });
  // Once started, the download stops coming halfway: the dialog stays busy.
  const size = statSync(image).size;
  await world.startServer({ [paths.macos]: `chunk=${Math.ceil(size / 10)},stall-after=${Math.ceil(size / 2)}` });
  let app = await world.launch();
  await waitFor(() => modalText(app, 'force-modal'), { what: 'the forced update dialog' });
  await focusMovesInto(app, FORCED);
  await watchFlow(app);

  // Its one control keeps the focus, whichever way Tab goes.
  for (const shift of [false, true]) {
    const visited = await walk(app, FORCED, KEY.tab, { times: 8, shift });
    assert.equal(visited.length, 1, `focus rested on ${visited}`);
    includes(visited[0], ZH.updateNow, 'the focused control');
  }
  await walk(app, FORCED, KEY.escape, { times: 2 });
  assert.ok(await modalText(app, 'force-modal'), 'the forced dialog is still open after Escape');
  // Enter presses the focused "立即更新": the update starts, the button turns busy and keeps
  // focus, and the keys still cannot take it out of the dialog.
  await walk(app, FORCED, KEY.enter);
  await waitFor(async () => (await flowSeen(app)).states.includes('downloading'), { timeout: 30000, what: 'Enter to start the update' });
  await app.screenshot('forced-busy');
  await walk(app, FORCED, KEY.tab, { times: 4 });
  await walk(app, FORCED, KEY.tab, { times: 4, shift: true });
  await walk(app, FORCED, KEY.escape);
  await walk(app, FORCED, KEY.enter);
  assert.ok(await modalText(app, 'force-modal'), 'the forced dialog is still open');
  await app.clickTray('退出');
  await app.waitForExit();
  await app.close();

  // An optional offer: Tab goes round its two buttons and never further; Escape skips it.
  publishRelease(world.www, { version: '0.2.0', changelog: ['新增彩虹画笔'], images: { macos: image } });
  app = await world.launch();
  await waitFor(() => modalText(app, 'update-dialog'), { what: 'the optional update dialog' });
  await focusMovesInto(app, OPTIONAL);
  for (const shift of [false, true]) {
    const visited = await walk(app, OPTIONAL, KEY.tab, { times: 6, shift });
    assert.equal(visited.length, 2, `focus rested on ${JSON.stringify(visited)}`);
    for (const label of [ZH.updateNow, ZH.skip]) assert.ok(visited.some((v) => v.includes(label)), `Tab reaches "${label}": ${JSON.stringify(visited)}`);
  }
  await press(app, KEY.escape);
  await waitFor(async () => (await modalText(app, 'update-dialog')) === null, { what: 'Escape to skip the offer' });

  // The gear is reached with Tab and opens the panel with Enter; Tab goes round the panel's
  // controls; Escape closes it and focus is back on the gear.
  await waitFor(async () => {
    if ((await focusIn(app, GEAR)).inside) return true;
    await press(app, KEY.tab);
    return false;
  }, { timeout: 10000, what: 'Tab to reach the settings gear' });
  await press(app, KEY.enter);
  await waitFor(() => settingsOpen(app), { what: 'Enter on the gear to open the settings panel' });
  await focusMovesInto(app, PANEL);
  await app.screenshot('settings-open-by-keyboard');
  for (const shift of [false, true]) {
    const visited = await walk(app, PANEL, KEY.tab, { times: 8, shift, panelOpen: true });
    for (const control of [ZH.closeSettings, ZH.change, 'settings-language', ZH.check]) {
      assert.ok(visited.some((v) => v.includes(control)), `Tab reaches ${control} in the panel: ${JSON.stringify(visited)}`);
    }
  }
  await press(app, KEY.escape);
  await waitFor(async () => !(await settingsOpen(app)), { what: 'Escape to close the settings panel' });
  const focus = await waitFor(async () => {
    const f = await focusIn(app, GEAR);
    return f.inside ? f : undefined;
  }, { timeout: 5000, what: 'focus to return to the gear' });
  assert.ok(focus.pageHasFocus, 'the page keeps the focus');
});
