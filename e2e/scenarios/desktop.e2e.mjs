// The app as the desktop sees it, on both display servers: known by its desktop entry's id
// (the window's X11 class or Wayland app id, its single-instance name on the session bus, its
// tray item), titled as its page; a second launch brings the window to the front with the
// activation its launcher gave it; at scale 2, page and icons come from pictures of twice the
// size.
import { execFile } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { assert, includes } from '../lib/assert.mjs';
import { installLinux } from '../lib/linux-install.mjs';
import { ZH } from '../lib/pages.mjs';
import { start } from '../lib/processes.mjs';
import { scenario } from '../lib/runner.mjs';
import { TrayMenu } from '../lib/tray.mjs';
import { waitFor } from '../lib/wait.mjs';

const run = promisify(execFile);
const PAGE_TITLE = 'Pastelo - 儿童绘画创作工具';
const SECOND_LAUNCH_LINE = 'Pastelo is already running: its window was brought to the front';

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The process that owns a well-known name on the session bus, or undefined. */
async function ownerPid(desktop, name) {
  try {
    const owner = /'([^']+)'/.exec(await TrayMenu.gdbus(desktop, [
      'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.GetNameOwner', name,
    ]))[1];
    const pid = await TrayMenu.gdbus(desktop, [
      'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', owner,
    ]);
    return Number(/uint32 (\d+)/.exec(pid)[1]);
  } catch {
    return undefined;
  }
}

scenario('desktop identity: window class / app id, instance name and tray item are the desktop entry id; the title is the page\'s', async (world) => {
  await world.startDesktop();
  // The id as installed: the desktop entry's file name.
  const installed = installLinux(world);
  const applications = path.join(installed.dir, 'share', 'applications');
  const entries = readdirSync(applications).filter((name) => name.endsWith('.desktop'));
  assert.equal(entries.length, 1, `one desktop entry: ${entries}`);
  const id = entries[0].slice(0, -'.desktop'.length);
  const entry = readFileSync(path.join(applications, entries[0]), 'utf8');
  assert.match(entry, new RegExp(`^StartupWMClass=${escapeRegExp(id)}$`, 'm'), 'the entry names the window class');

  const app = await world.launch({ binary: installed.executable });
  await app.waitForText(ZH.workspace);
  const window = await world.desktop.mainWindow(app.pid);
  assert.equal(window.appId, id, world.display === 'x11' ? "the window's class (WM_CLASS, both parts)" : "the window's app id");
  assert.equal(window.title, PAGE_TITLE, "the window's title");
  assert.equal(await app.session.title(), PAGE_TITLE, "the page's title");
  assert.equal(await ownerPid(world.desktop, id), app.pid, `the single-instance name ${id} on the session bus`);
  const item = await (await app.trayMenu()).itemProperties();
  assert.equal(item.Id, id, "the tray item's id");
  assert.equal(item.IconName, id, "the tray item's icon name");
  await world.screenshot('identity');
}, { fakePrograms: false });

scenario("second launch: the window comes to the front with the launcher's activation, the second process ends", async (world) => {
  await world.startDesktop();
  const app = await world.launch();
  await app.waitForText(ZH.workspace);
  await app.session.execute('window.__e2eMark = "kept"');
  await world.desktop.mainWindow(app.pid);

  // Another program's window, in front and focused.
  const other = start('other-window', '/usr/bin/python3', [new URL('../lib/other-window.py', import.meta.url).pathname, 'e2e-other'], {
    env: { ...world.baseEnv(), ...world.desktop.env },
    logPath: path.join(world.dir, 'other-window.log'),
    tag: world.tag,
  });
  const otherWindow = await waitFor(async () => (await world.desktop.windowsOf(other.pid)).find((w) => w.visible), { what: 'the other window' });
  const otherInFront = async () => {
    await world.desktop.focus(otherWindow);
    await waitFor(async () => (await world.desktop.focusedWindow())?.pid === other.pid, { what: 'the other window to have the focus' });
  };

  let launches = 0;
  const launchAgain = async (what) => {
    launches += 1;
    const activation = await world.desktop.launchActivation(launches);
    const second = await world.launch({ attach: false, extraEnv: activation });
    assert.deepEqual(await second.waitForExit(30000), { code: 0, signal: null }, `the second launch ${what} ends`);
    includes(second.log(), SECOND_LAUNCH_LINE, 'the second launch');
    const front = await waitFor(async () => {
      const focused = await world.desktop.focusedWindow();
      return focused?.pid === app.pid && focused.visible ? focused : undefined;
    }, { timeout: 15000, what: `the window to come to the front (${what})` });
    if (activation.DESKTOP_STARTUP_ID) {
      assert.equal(await world.desktop.startupId(front), activation.DESKTOP_STARTUP_ID, "the launcher's startup id on the window");
    }
  };

  await otherInFront();
  await launchAgain('behind another window');
  await world.screenshot('in-front-again');

  await app.clickTray('隐藏主窗口');
  await waitFor(async () => !(await world.desktop.windowShown(app.pid)), { what: 'the window to hide' });
  await otherInFront();
  await launchAgain('hidden');
  assert.equal(await app.session.execute('return window.__e2eMark'), 'kept', 'the same page, not a new one');
  assert.ok(app.child.running, 'the first process runs on');
  await other.stop();
});

scenario('HiDPI: at scale 2 the page, the window icon and the tray icon come from pictures of twice the size', async (world) => {
  await world.startDesktop({ scale: 2 });
  const app = await world.launch();
  await app.waitForText(ZH.workspace);
  assert.equal(await app.session.execute('return window.devicePixelRatio'), 2, "the page's device pixel ratio");
  // The window on the screen, as the user sees it: to look at (text and ring sharp).
  await world.screenshot('screen-at-scale-2');
  const window = await world.desktop.mainWindow(app.pid);
  if (world.display === 'x11') {
    // The window manager takes the size it needs from _NET_WM_ICON; Wayland has no window
    // icon in GTK 3: the compositor shows the desktop entry's, found by the app id.
    const sizes = await world.desktop.iconSizes(window);
    for (const size of ['32x32', '64x64', '128x128']) includes(sizes, size, "the window's icons (_NET_WM_ICON)");
  }
  // The tray icon as a host draws it, 32 logical pixels at scale 2: from the 64-pixel
  // picture, not the 32-pixel one stretched.
  const item = await (await app.trayMenu()).itemProperties();
  const picture = path.join(world.dir, 'tray-icon-32-at-scale-2.png');
  const { stdout } = await run('/usr/bin/python3', [new URL('../lib/icon-at-scale.py', import.meta.url).pathname, item.IconThemePath, item.IconName, '32', '2', picture], {
    env: { ...process.env, ...world.desktop.env, NO_AT_BRIDGE: '1' },
    timeout: 15000,
  });
  assert.match(stdout.trim(), new RegExp(`/hicolor/64x64/apps/${escapeRegExp(item.IconName)}\\.png 64x64$`), 'the picture the host draws');
});
