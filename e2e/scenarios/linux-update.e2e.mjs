// The Linux profile's update without stand-ins: 0.1.0 installed with `cmake --install`, the
// new version packed from that same install tree, downloaded over TLS, unpacked beside the
// installation, tried with --version, swapped in, restarted. And a new version that does not
// start: refused before the swap, the installed copy untouched.
import { randomBytes } from 'node:crypto';
import { readdirSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { assert, includes } from '../lib/assert.mjs';
import { installLinux, linuxLeftovers, makeLinuxImage } from '../lib/linux-install.mjs';
import { openSettings, settingsValues, ZH } from '../lib/pages.mjs';
import { publishRelease } from '../lib/release.mjs';
import { sha256File } from '../lib/release-server.mjs';
import { scenario } from '../lib/runner.mjs';
import {
  binaryOfVersion, flowSeen, modalText, pageLoadedAt, readReleaseNotes, restartWithoutNotes, versionOf, waitForOffer, watchFlow,
} from '../lib/update.mjs';
import { waitFor } from '../lib/wait.mjs';

const NOTES = ['新增彩虹画笔', '保存更快了'];
const IMAGE = 'pastelo-0.2.0-linux.tar.gz';

/**
 * Installs 0.1.0 in the world's own prefix, publishes 0.2.0 whose image is made from that
 * install tree (`image` says what its bin/pastelo-app is), and starts the installed copy.
 */
async function installAndOffer(world, image) {
  await world.startDesktop();
  const installed = installLinux(world);
  const imagePath = makeLinuxImage(world.dir, path.join(world.dir, 'images', IMAGE), installed.dir, image(installed));
  publishRelease(world.www, { version: '0.2.0', changelog: NOTES, images: { linux: imagePath } });
  await world.startServer();
  const app = await world.launch({ language: 'zh-CN', binary: installed.executable });
  await waitForOffer(app, '0.2.0', NOTES);
  await watchFlow(app);
  return { installed, imagePath, app };
}

const downloadsLeft = (world) => readdirSync(world.tmp, { recursive: true }).filter((f) => f.endsWith('.tar.gz'));

scenario('Linux update installs for real: unpacked beside, tried, swapped, restarted, notes once', async (world) => {
  const { installed, imagePath, app } = await installAndOffer(world, (install) => {
    const executable = path.join(world.dir, 'pastelo-app-0.2.0');
    binaryOfVersion(install.executable, executable);
    return { executable };
  });
  const pidBefore = app.pid;
  await app.clickText(ZH.updateNow);
  // The installing state lasts while the image is unpacked and tried; its moment is read
  // before the restart replaces the page that saw it.
  const seen = await waitFor(async () => {
    const flow = await flowSeen(app);
    return flow.firstSeen.installing ? flow : undefined;
  }, { timeout: 120000, interval: 20, what: 'the installing state' });
  const installingAt = seen.firstSeen.installing;
  assert.deepEqual(seen.states.filter((s) => s !== 'none'), ['idle', 'downloading', 'installing'], 'the states the dialog went through');
  assert.equal(seen.events.filter((e) => e.status === 'downloading').at(-1)?.progress, 100, 'the download ends at 100');
  await app.waitForRestart(120000);
  assert.equal(app.pid, pidBefore, 'the process re-executed itself');
  const loadedAt = await pageLoadedAt(app);
  console.log(`    installation: ${((loadedAt - installingAt) / 1000).toFixed(2)} s from "installing" to the restarted page; image ${(statSync(imagePath).size / 2 ** 20).toFixed(1)} MiB`);

  await readReleaseNotes(app, '0.2.0', NOTES);
  await openSettings(app);
  assert.equal((await settingsValues(app)).version, 'v0.2.0', 'the settings panel shows the new version');
  await app.screenshot('updated-settings');
  // The previous version stayed beside the new one until this start removed it.
  await waitFor(() => linuxLeftovers(installed.prefix).length === 0, { what: `no .pastelo-update-* left in ${installed.prefix}` });
  assert.equal(versionOf(installed.executable), 'pastelo-app 0.2.0', 'the installed executable');
  assert.deepEqual(downloadsLeft(world), [], 'the downloaded image was deleted');
  await restartWithoutNotes(world, app, 'at the next start after closing them');
}, { fakePrograms: false, timeout: 300000 });

scenario('Linux update with a broken new version: refused before the swap, 0.1.0 runs on', async (world) => {
  const { installed, app } = await installAndOffer(world, () => ({
    writeExecutable: (file) => writeFileSync(file, randomBytes(64 * 1024)),
  }));
  const before = sha256File(installed.executable);
  await app.clickText(ZH.updateNow);
  const error = await waitFor(() => app.session.execute('return document.querySelector("[data-testid=update-dialog] [role=alert]")?.innerText'), {
    timeout: 120000, what: 'the failure in the update dialog',
  });
  // Said in the user's language (Chinese here); the log keeps the cause.
  assert.equal(error, '新版本无法启动，已保留当前版本', 'the failure the dialog shows');
  await app.screenshot('broken-version-refused');
  const { events } = await flowSeen(app);
  assert.deepEqual(events.map((e) => e.status).filter((s, i, all) => s !== all[i - 1]), ['downloading', 'installing', 'failed'], 'the states of the update');
  includes(app.log(), 'Update flow failed: The new version does not start: ', 'the application log');

  // Nothing changed: the same process runs the same file, the installation is as it was.
  assert.ok(app.child.running, 'the application runs on');
  assert.equal(statSync(`/proc/${app.pid}/exe`).ino, app.runningInode, 'no restart');
  assert.equal(sha256File(installed.executable), before, 'the installed executable');
  assert.equal(versionOf(installed.executable), 'pastelo-app 0.1.0', 'the installed version');
  assert.deepEqual(linuxLeftovers(installed.prefix), [], 'nothing staged beside the installation');
  assert.deepEqual(downloadsLeft(world), [], 'the downloaded image was deleted');
  await app.clickText(ZH.skip);
  await waitFor(async () => (await modalText(app, 'update-dialog')) === null, { what: 'the dialog to close' });
  await openSettings(app);
  assert.equal((await settingsValues(app)).version, 'v0.1.0', 'the settings panel');

  // The installation still starts from where it was installed.
  await app.clickTray('退出');
  assert.deepEqual(await app.waitForExit(), { code: 0, signal: null }, 'the exit of "退出"');
  await app.close();
  const again = await world.launch({ language: 'zh-CN', binary: installed.executable });
  await again.waitForText(ZH.workspace);
  await openSettings(again);
  assert.equal((await settingsValues(again)).version, 'v0.1.0', 'the settings panel after starting again');
}, { fakePrograms: false, timeout: 300000 });
