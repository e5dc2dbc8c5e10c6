// Focus, the settings panel and notices in the real window, by real keys and pointer.
import { EN } from '../lib/pages.mjs';
import { framesDuring, spread } from '../lib/frames.mjs';
import { publishRelease } from '../lib/release.mjs';
import { scenario } from '../lib/runner.mjs';
import { waitFor } from '../lib/wait.mjs';

const panelOpen = (app) => app.session.execute('return !!document.querySelector(".settings-layer--open")');

/** Resizes the app's window and waits until the page has the new size. */
async function resizeWindow(world, app, width, height) {
  const [id] = await waitFor(() => world.desktop.windowsOfPid(app.pid).then((ids) => (ids.length ? ids : undefined)), { what: 'the app window' });
  await world.desktop.xdotool(['windowsize', id, String(width), String(height)]);
  await waitFor(() => app.session.execute('return window.innerWidth === arguments[0] && window.innerHeight === arguments[1]', width, height), {
    what: `the page to be ${width}×${height}`,
  });
}

// Not a pass/fail check (speed is for benchmarks): prints how smoothly the panel slides.
scenario('panel motion: frames drawn while the settings panel opens and closes', async (world) => {
  await world.startDesktop({ screen: '1920x1080x24' });
  publishRelease(world.www, { version: '0.0.9' });
  await world.startServer();
  for (const [width, height] of [[800, 600], [1366, 768]]) {
    const app = await world.launch({ language: 'en-US' });
    await app.waitForText(EN.workspace);
    if (width !== 800) await resizeWindow(world, app, width, height);
    await waitFor(() => app.session.execute('return !!document.querySelector(".settings-panel")'), { what: 'the panel to be in the page' });
    const opening = [];
    const closing = [];
    const moves = [];
    for (let round = 0; round < 6; round += 1) {
      const open = await framesDuring(app, "document.querySelector('.main-page__gear').click();", { selector: '.settings-panel' });
      await waitFor(async () => (await panelOpen(app)) && app.session.execute('return !document.querySelector(".settings-loading")'), { what: 'the panel to load' });
      const close = await framesDuring(app, "document.querySelector('.settings-close').click();", { selector: '.settings-panel' });
      await waitFor(async () => !(await panelOpen(app)), { what: 'the panel to close' });
      if (round === 0) continue; // the first opening also loads the panel's data for the first time
      opening.push(open.frames.length);
      closing.push(close.frames.length);
      moves.push(new Set(open.lefts).size);
      console.log(`    ${width}×${height} round ${round}: opening frames at ${open.frames.join(' ')} ms, panel left ${open.lefts.join(' ')}; closing frames at ${close.frames.join(' ')} ms`);
    }
    console.log(`    ${width}×${height}: frames drawn in 600 ms while opening ${spread(opening)}, closing ${spread(closing)}; panel positions while opening ${spread(moves)}`);
    await app.close();
  }
});
