// The road of an update (macOS profile, with stand-ins for hdiutil and cp): the optional
// dialog, the download with its percentage rising, verification, the bundle copied beside
// the installed one and swapped in, the restart into the new version, and the release notes
// shown once, never again after closing them.
import { existsSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { assert } from '../lib/assert.mjs';
import { openSettings, settingsValues, waitForNotice, ZH } from '../lib/pages.mjs';
import { publishRelease } from '../lib/release.mjs';
import { scenario } from '../lib/runner.mjs';
import {
  binaryOfVersion, flowSeen, makeDiskImage, modalText, readReleaseNotes, restartWithoutNotes, slowDownload, versionOf, waitForOffer, watchFlow,
} from '../lib/update.mjs';
import { staysFalse, waitFor } from '../lib/wait.mjs';

const IMAGE = 'Pastelo-0.2.0.dmg';
const NOTES = ['新增彩虹画笔', '保存更快了'];

scenario('optional update: download, verification, installation, restart, notes once', async (world) => {
  await world.startDesktop();
  const newBinary = path.join(world.dir, 'pastelo-app-0.2.0');
  const patched = binaryOfVersion(world.settings.app, newBinary);
  const image = makeDiskImage(world.dir, path.join(world.dir, 'images', IMAGE), newBinary);
  const { paths } = publishRelease(world.www, { version: '0.2.0', changelog: NOTES, images: { macos: image } });
  await world.startServer({ [paths.macos]: slowDownload(statSync(image).size) });

  const installed = world.installApp();
  const gate = path.join(world.dir, 'release-installation');
  const app = await world.launch({ language: 'zh-CN', binary: installed, extraEnv: { PASTELO_E2E_HOLD_INSTALL: gate } });

  await waitForOffer(app, '0.2.0', NOTES);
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
  const sent = seen.events.filter((e) => e.status === 'downloading').map((e) => e.progress);
  assert.equal(sent.at(-1), 100, `the download ends at 100: ${sent}`);
  assert.deepEqual(seen.events.at(-1), { status: 'installing', progress: 0 }, 'the last event before the installation');
  assert.deepEqual(seen.states.filter((s) => s !== 'none'), ['idle', 'downloading', 'installing'], 'the states the dialog went through');
  // The image is on disk, verified (its digest matched, or installing would not have come),
  // in a folder of its own under TMPDIR.
  const downloaded = readdirSync(world.tmp, { recursive: true }).filter((f) => path.basename(f) === IMAGE).map((f) => path.join(world.tmp, f));
  assert.equal(downloaded.length, 1, `the image lies in TMPDIR: ${downloaded}`);

  // Let the installation run: hdiutil attach, cp into a hidden folder beside the bundle,
  // detach, the trial run, the swap, then the restart.
  const pidBefore = app.pid;
  writeFileSync(gate, '');
  await app.waitForRestart();
  const calls = world.fakeCalls().map((c) => [c.program, ...c.args]);
  const staged = calls[1]?.[3] ?? '';
  assert.deepEqual(calls, [
    ['hdiutil', 'attach', downloaded[0], '-nobrowse'],
    ['cp', '-R', `${world.mountPoint}/Pastelo.app`, staged],
    ['hdiutil', 'detach', world.mountPoint],
  ], 'the installation programs and their arguments');
  assert.match(path.relative(world.applications, staged), /^\.Pastelo\.app-update-[^/]{6}\/Pastelo\.app$/, 'the copy goes into a hidden folder beside the bundle');
  assert.ok(existsSync(path.join(world.bundle, 'Contents', 'Info.plist')), 'the bundle was put in place');
  assert.equal(versionOf(installed), 'pastelo-app 0.2.0', 'the installed executable');
  assert.ok(!existsSync(world.mountPoint), 'the image was detached');
  assert.ok(!existsSync(downloaded[0]), 'the image was deleted after the installation');

  // The process re-executed itself (same pid) as the new version.
  assert.equal(app.pid, pidBefore);
  await readReleaseNotes(app, '0.2.0', NOTES, {
    whileShown: () => assert.equal(world.readConfig().changelog_shown, true, 'changelog_shown after the notes were sent'),
  });
  await waitFor(() => world.readConfig().last_known_version === undefined, { what: 'the notes to be cleared in config.json' });
  // The previous bundle goes once the new version has started.
  await waitFor(() => world.bundleLeftovers().length === 0, { what: 'the previous bundle to be removed' });
  await openSettings(app);
  assert.equal((await settingsValues(app)).version, 'v0.2.0', 'the settings panel shows the new version');
  await app.screenshot('updated-settings');

  // Never again: a manual check and two more starts of the new version show no notes.
  await app.clickText(ZH.check);
  await waitForNotice(app, ZH.upToDate);
  await staysFalse(async () => (await modalText(app, 'post-update-modal')) !== null, { period: 1500, what: 'the notes after a manual check' });
  let current = app;
  for (let round = 1; round <= 2; round += 1) current = await restartWithoutNotes(world, current, `at start ${round} after closing them`);
  assert.ok(patched >= 1);
}, { timeout: 300000 });
