// Update fixtures: the new version's executable, the macOS disk image, and watching the
// update's progress in the page.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { assert, includes } from './assert.mjs';
import { ZH } from './pages.mjs';
import { staysFalse, waitFor } from './wait.mjs';

/**
 * The application binary of another version: the build with its version text replaced.
 * The build has one version (a setting of the build), so the suite makes the "new version"
 * by rewriting "0.1." to "0.2." where the executable holds the version: in string data
 * ("0.1.0" and a NUL) and, since the compiler builds short strings from immediates, in
 * `movl $0x2e312e30` instructions (opcode 0xc7 a few bytes before). Any other occurrence
 * stops the suite rather than guessing; the scenario then checks that the restarted app
 * reports v0.2.0.
 */
export function binaryOfVersion(source, target) {
  const bytes = readFileSync(source);
  const needle = Buffer.from('0.1.');
  let count = 0;
  for (let at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + 1)) {
    const inString = bytes[at + 4] === 0x30 && bytes[at + 5] === 0x00 && !isVersionChar(bytes[at - 1]);
    const inMovl = bytes.subarray(Math.max(0, at - 7), at).includes(0xc7);
    if (!inString && !inMovl) {
      throw new Error(`unexpected "0.1." at offset 0x${at.toString(16)} of ${source}: ${bytes.subarray(at - 8, at + 8).toString('hex')}`);
    }
    bytes[at + 2] = 0x32; // "0.2."
    count += 1;
  }
  if (count === 0) throw new Error(`no version "0.1.0" found in ${source}`);
  writeFileSync(target, bytes);
  chmodSync(target, 0o755);
  return count;
}

function isVersionChar(byte) {
  return (byte >= 0x30 && byte <= 0x39) || byte === 0x2e || (byte >= 0x41 && byte <= 0x5a) || (byte >= 0x61 && byte <= 0x7a);
}

/**
 * A disk image as the fake hdiutil reads it (a tar archive): Pastelo.app with Info.plist and
 * the executable (without one, a script that answers --version as 0.2.0). Returns its path.
 */
export function makeDiskImage(workDir, imagePath, executable) {
  const stage = path.join(workDir, 'image');
  rmSync(stage, { recursive: true, force: true });
  const macos = path.join(stage, 'Pastelo.app', 'Contents', 'MacOS');
  mkdirSync(macos, { recursive: true });
  writeFileSync(
    path.join(stage, 'Pastelo.app', 'Contents', 'Info.plist'),
    '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>CFBundleExecutable</key><string>pastelo-app</string></dict></plist>\n',
  );
  if (executable) execFileSync('/bin/cp', [executable, path.join(macos, 'pastelo-app')]);
  else writeFileSync(path.join(macos, 'pastelo-app'), '#!/bin/sh\necho "pastelo-app 0.2.0"\n', { mode: 0o755 });
  mkdirSync(path.dirname(imagePath), { recursive: true });
  execFileSync('tar', ['-cf', imagePath, '-C', stage, 'Pastelo.app']);
  rmSync(stage, { recursive: true, force: true });
  return imagePath;
}

/** What `EXECUTABLE --version` prints (trimmed); it must answer without a display. */
export function versionOf(executable) {
  return execFileSync(executable, ['--version'], { encoding: 'utf8', timeout: 15000, env: { PATH: '/usr/bin:/bin' } }).trim();
}

/** A fault text that makes the image arrive in about `pieces` pieces, `pauseMs` apart. */
export function slowDownload(size, pieces = 40, pauseMs = 60) {
  return `chunk=${Math.max(1, Math.ceil(size / pieces))},pause=${pauseMs}`;
}

/**
 * Records, from now on, every percentage and state the update dialogs show, when (the page's
 * clock, ms since the epoch) each state was first shown, and the "update-progress" events
 * as they reach the page (a step the page replaces before it renders is only in these).
 */
export async function watchFlow(app) {
  await app.session.execute(`
    if (window.__e2eFlow) return;
    const seen = { percents: [], states: [], firstSeen: {}, events: [] };
    window.__e2eFlow = seen;
    window.pasteloBridge.listen('update-progress', (payload) => seen.events.push(payload));
    const look = () => {
      const percent = document.querySelector('[data-testid="flow-percent"]');
      if (percent) {
        const value = parseInt(percent.textContent, 10);
        if (seen.percents[seen.percents.length - 1] !== value) seen.percents.push(value);
      }
      const layer = document.querySelector('[data-status]');
      const state = layer ? layer.getAttribute('data-status') : 'none';
      if (seen.states[seen.states.length - 1] !== state) seen.states.push(state);
      if (!(state in seen.firstSeen)) seen.firstSeen[state] = Date.now();
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    look();
  `);
}

export async function flowSeen(app) {
  return app.session.execute('return window.__e2eFlow || { percents: [], states: [], firstSeen: {}, events: [] }');
}

export const modalText = (app, testId) =>
  app.session.execute(`return document.querySelector('[data-testid="${testId}"]')?.innerText ?? null`);

/** Waits for the optional dialog offering `version` with its notes; returns its text. */
export async function waitForOffer(app, version, notes) {
  const text = await waitFor(() => modalText(app, 'update-dialog'), { timeout: 20000, what: 'the optional update dialog' });
  includes(text, ZH.readyTitle, 'the update dialog');
  includes(text, `v${version}`, 'the update dialog');
  for (const note of notes) includes(text, note, 'the update dialog');
  return text;
}

/** When the restarted page finished loading (ms since the epoch). */
export async function pageLoadedAt(app) {
  return waitFor(() => app.session.execute(`
    const [navigation] = performance.getEntriesByType('navigation');
    return navigation && navigation.loadEventEnd > 0 ? performance.timeOrigin + navigation.loadEventEnd : null;
  `), { what: 'the page to finish loading' });
}

/**
 * After the restart into `version`: its notes appear (`whileShown` checks more then), and
 * "我知道了" closes them.
 */
export async function readReleaseNotes(app, version, notes, { whileShown } = {}) {
  const text = await waitFor(() => modalText(app, 'post-update-modal'), { timeout: 20000, what: 'the post-update notes' });
  includes(text, ZH.postUpdateTitle, 'the post-update dialog');
  includes(text, `Version ${version}`, 'the post-update dialog');
  for (const note of notes) includes(text, note, 'the post-update dialog');
  await app.screenshot('post-update-notes');
  await whileShown?.();
  await app.clickText(ZH.understand);
  await waitFor(async () => (await modalText(app, 'post-update-modal')) === null, { what: 'the notes to close' });
}

const manifestRequests = async (world) =>
  (await world.server.requests(world.settings.ca)).filter((r) => r === '/pastelo/update.json').length;

/**
 * Quits `app` through the tray (status 0) and starts the same installation again; once both
 * start-up checks (the back end's and the page's) have asked the server, no notes showed.
 * Returns the new app.
 */
export async function restartWithoutNotes(world, app, what) {
  const asked = await manifestRequests(world);
  await app.clickTray('退出');
  assert.deepEqual(await app.waitForExit(), { code: 0, signal: null }, 'the exit of "退出"');
  await app.close();
  const next = await world.launch({ language: 'zh-CN', binary: app.binary });
  await next.waitForText(ZH.workspace);
  await waitFor(async () => (await manifestRequests(world)) >= asked + 2, { what: 'both start-up checks' });
  await staysFalse(async () => (await modalText(next, 'post-update-modal')) !== null, { period: 1500, what: `the notes ${what}` });
  return next;
}
