// The road of an update: the optional dialog, the download with its percentage rising,
// verification, the installation through hdiutil and cp, the restart into the new version,
// and the release notes shown once, never again after closing them.
import { existsSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { assert, includes } from '../lib/assert.mjs';
import { openSettings, settingsValues, waitForNotice, ZH } from '../lib/pages.mjs';
import { ORIGIN, writeManifest } from '../lib/release-server.mjs';
import { scenario } from '../lib/runner.mjs';
import { binaryOfVersion, flowSeen, makeDiskImage, slowDownload, watchFlow } from '../lib/update.mjs';
import { staysFalse, waitFor } from '../lib/wait.mjs';

const IMAGE = 'Pastelo-0.2.0.dmg';
const NOTES = ['新增彩虹画笔', '保存更快了'];

function manifestRequests(requests) {
  return requests.filter((r) => r === '/pastelo/update.json').length;
}

scenario('optional update: download, verification, installation, restart, notes once', async (world) => {
  await world.startDesktop();
  const newBinary = path.join(world.dir, 'pastelo-app-0.2.0');
  const patched = binaryOfVersion(world.settings.app, newBinary);
  const image = path.join(world.www, 'pastelo', IMAGE);
  const digest = makeDiskImage(world.dir, image, newBinary);
  writeManifest(world.www, {
    version: '0.2.0',
    changelog: NOTES,
    download_url_mac: `${ORIGIN}/pastelo/${IMAGE}`,
    file_hash_mac: `sha256:${digest}`,
  });
  await world.startServer({ [`/pastelo/${IMAGE}`]: slowDownload(statSync(image).size) });

  const installed = world.installApp();
  const gate = path.join(world.dir, 'release-installation');
  const app = await world.launch({ language: 'zh-CN', binary: installed, extraEnv: { PASTELO_E2E_HOLD_INSTALL: gate } });

  // The offer.
  const dialog = await waitFor(() => app.session.execute('return document.querySelector("[data-testid=update-dialog]")?.innerText'), { what: 'the optional update dialog' });
  includes(dialog, ZH.readyTitle, 'the update dialog');
  includes(dialog, 'v0.2.0', 'the update dialog');
  for (const note of NOTES) includes(dialog, note, 'the update dialog');
  await app.screenshot('update-offered');

  // The download: the percentage rises in the dialog.
  await watchFlow(app);
  await app.clickText(ZH.updateNow);
  await waitFor(async () => {
    const { percents } = await flowSeen(app);
    return percents.some((p) => p > 0 && p < 100);
  }, { timeout: 30000, what: 'a download percentage between 0 and 100' });
  await app.screenshot('update-downloading');
  await waitFor(async () => (await flowSeen(app)).states.includes('installing'), { timeout: 60000, what: 'the installing state' });
  await app.screenshot('update-installing');
  const seen = await flowSeen(app);
  const percents = seen.percents;
  assert.ok(percents.length >= 3, `several percentages were shown: ${percents}`);
  assert.deepEqual(percents, [...percents].sort((a, b) => a - b), `the percentage only rises: ${percents}`);
  assert.equal(percents.at(-1), 100, `the download ends at 100: ${percents}`);
  assert.deepEqual(seen.states.filter((s) => s !== 'none'), ['idle', 'downloading', 'installing'], 'the states the dialog went through');
  // The image is on disk, verified (its digest matched, or installing would not have come).
  const downloaded = path.join(world.tmp, IMAGE);
  assert.ok(existsSync(downloaded), 'the image lies in TMPDIR');

  // Let the installation run: hdiutil attach, cp into /Applications, detach, then the restart.
  const pidBefore = app.pid;
  writeFileSync(gate, '');
  await waitFor(() => world.fakeCalls().some((c) => c.program === 'hdiutil' && c.args[0] === 'detach'), { timeout: 30000, what: 'the image to be detached' });
  assert.deepEqual(world.fakeCalls().map((c) => [c.program, ...c.args]), [
    ['hdiutil', 'attach', downloaded, '-nobrowse'],
    ['cp', '-R', `${world.mountPoint}/Pastelo.app`, '/Applications/'],
    ['hdiutil', 'detach', world.mountPoint],
  ], 'the installation programs and their arguments');
  assert.ok(existsSync(path.join(world.applications, 'Pastelo.app', 'Contents', 'Info.plist')), 'the bundle was copied');

  // The process re-executes itself (same pid) as the new version; attach to its new page.
  await app.attach(60000);
  assert.equal(app.pid, pidBefore);
  assert.ok(app.child.running, 'the application runs after the restart');
  const notes = await waitFor(() => app.session.execute('return document.querySelector("[data-testid=post-update-modal]")?.innerText'), { timeout: 20000, what: 'the post-update notes' });
  includes(notes, ZH.postUpdateTitle, 'the post-update dialog');
  includes(notes, 'Version 0.2.0', 'the post-update dialog');
  for (const note of NOTES) includes(notes, note, 'the post-update dialog');
  await app.screenshot('post-update-notes');
  assert.equal(world.readConfig().changelog_shown, true, 'changelog_shown after the notes were sent');

  await app.clickText(ZH.understand);
  await waitFor(() => app.session.execute('return !document.querySelector("[data-testid=post-update-modal]")'), { what: 'the notes to close' });
  await waitFor(() => world.readConfig().last_known_version === undefined, { what: 'the notes to be cleared in config.json' });
  await openSettings(app);
  assert.equal((await settingsValues(app)).version, 'v0.2.0', 'the settings panel shows the new version');
  await app.screenshot('updated-settings');

  // Never again: a manual check and two more starts of the new version show no notes.
  await app.clickText(ZH.check);
  await waitForNotice(app, ZH.upToDate);
  await staysFalse(() => app.session.execute('return !!document.querySelector("[data-testid=post-update-modal]")'), { period: 1500, what: 'the notes after a manual check' });
  let current = app;
  for (let round = 1; round <= 2; round += 1) {
    const asked = manifestRequests(await world.server.requests(world.settings.ca));
    await current.clickTray('退出');
    assert.deepEqual(await current.waitForExit(), { code: 0, signal: null });
    await current.close();
    const next = await world.launch({ language: 'zh-CN', binary: installed });
    await next.waitForText(ZH.workspace);
    // Both checks of the start (the back end's and the page's) have asked the server.
    await waitFor(async () => manifestRequests(await world.server.requests(world.settings.ca)) >= asked + 2, { what: 'both start-up checks' });
    await staysFalse(() => next.session.execute('return !!document.querySelector("[data-testid=post-update-modal]")'), { period: 1500, what: `the notes at start ${round} after closing them` });
    current = next;
  }
  assert.ok(patched >= 1);
}, {
  timeout: 300000,
  blockedBy: 'src/commands/config.cpp (clear_post_update_changelog removes changelog_shown with last_known_version) + src/update/check.cpp (the next fetch stores the running version again without changelog_shown): the notes come back at the next check after the user closed them',
});
