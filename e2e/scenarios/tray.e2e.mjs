// The tray, driven through its D-Bus menu as a status-notifier host would: closing the
// window hides it and the page keeps its state, "显示主窗口" brings it back, "隐藏主窗口" hides
// it, "退出" ends the process with status 0.
import { statSync } from 'node:fs';
import path from 'node:path';
import { assert } from '../lib/assert.mjs';
import { openSettings, ZH } from '../lib/pages.mjs';
import { publishRelease } from '../lib/release.mjs';
import { scenario } from '../lib/runner.mjs';
import { flowSeen, makeDiskImage, watchFlow } from '../lib/update.mjs';
import { waitFor } from '../lib/wait.mjs';

const windowShown = (world, app) => world.desktop.windowShown(app.pid);

scenario('tray: close hides, show restores the same page, quit ends with status 0', async (world) => {
  await world.startDesktop();
  publishRelease(world.www, { version: '0.0.9' });
  await world.startServer();
  const app = await world.launch();
  await app.waitForText(ZH.workspace);
  const items = await (await app.trayMenu()).items();
  assert.deepEqual(items.map((i) => i.type === 'separator' ? '-' : i.label), ['显示主窗口', '隐藏主窗口', '-', '退出'], 'the tray menu');

  // Some state in the page: the settings panel open and a value only this page holds.
  await openSettings(app);
  await app.session.execute('window.__e2eMark = "kept"');
  const window = await world.desktop.mainWindow(app.pid);
  await world.screenshot('window-shown');

  // The window's close button only hides it.
  await world.desktop.requestClose(window);
  await waitFor(async () => !(await windowShown(world, app)), { what: 'the window to hide' });
  await world.screenshot('window-hidden');
  assert.ok(app.child.running, 'the process runs on');
  // The hidden page still runs and answers.
  assert.equal(await app.session.execute('return window.__e2eMark'), 'kept');

  await app.clickTray('显示主窗口');
  await waitFor(() => windowShown(world, app), { what: 'the window to come back' });
  assert.equal(await app.session.execute('return window.__e2eMark'), 'kept', 'the same page, not a reloaded one');
  assert.equal(await app.session.execute('return !!document.querySelector(".settings-layer--open")'), true, 'the settings panel is still open');
  await world.screenshot('window-shown-again');

  await app.clickTray('隐藏主窗口');
  await waitFor(async () => !(await windowShown(world, app)), { what: 'the tray to hide the window' });
  await app.clickTray('隐藏主窗口');
  assert.ok(app.child.running && !(await windowShown(world, app)), 'hiding a hidden window changes nothing');
  await app.clickTray('显示主窗口');
  await waitFor(() => windowShown(world, app), { what: 'the window to come back' });

  // The quit too must leave standard error clean (the runner checks it after every
  // scenario): GLib's complaints there mean a widget was used after it was freed.
  await app.clickTray('退出');
  assert.deepEqual(await app.waitForExit(), { code: 0, signal: null }, 'the exit of "退出"');
});

scenario('tray: quit during a running download ends with status 0', async (world) => {
  await world.startDesktop();
  const image = makeDiskImage(world.dir, path.join(world.dir, 'images', 'Pastelo-0.2.0.dmg'));
  const { paths } = publishRelease(world.www, { version: '0.2.0', images: { macos: image } });
  // The image arrives in small pieces and then stops coming: the download never ends.
  const size = statSync(image).size;
  await world.startServer({ [paths.macos]: `chunk=${Math.ceil(size / 10)},stall-after=${Math.ceil(size / 2)}` });
  const app = await world.launch();
  await waitFor(() => app.session.execute('return !!document.querySelector("[data-testid=update-dialog]")'), { what: 'the update dialog' });
  await watchFlow(app);
  await app.clickText(ZH.updateNow);
  await waitFor(async () => (await flowSeen(app)).percents.some((p) => p > 0), { timeout: 30000, what: 'the download to be under way' });
  await app.clickTray('退出');
  assert.deepEqual(await app.waitForExit(), { code: 0, signal: null }, 'the exit of "退出" during the download');
  assert.deepEqual(world.fakeCalls(), [], 'nothing was installed');
});
