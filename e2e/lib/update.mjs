// Update fixtures: the disk image the release server offers, and watching the update's
// progress in the page.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { sha256File } from './release-server.mjs';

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
 * the executable, plus the usual link to /Applications.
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
  else writeFileSync(path.join(macos, 'pastelo-app'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
  mkdirSync(path.dirname(imagePath), { recursive: true });
  execFileSync('tar', ['-cf', imagePath, '-C', stage, 'Pastelo.app']);
  rmSync(stage, { recursive: true, force: true });
  return sha256File(imagePath);
}

/** A fault text that makes the image arrive in about `pieces` pieces, `pauseMs` apart. */
export function slowDownload(size, pieces = 40, pauseMs = 60) {
  return `chunk=${Math.max(1, Math.ceil(size / pieces))},pause=${pauseMs}`;
}

/** Records every percentage and state the update dialogs show, from now on. */
export async function watchFlow(app) {
  await app.session.execute(`
    if (window.__e2eFlow) return;
    const seen = { percents: [], states: [] };
    window.__e2eFlow = seen;
    const look = () => {
      const percent = document.querySelector('[data-testid="flow-percent"]');
      if (percent) {
        const value = parseInt(percent.textContent, 10);
        if (seen.percents[seen.percents.length - 1] !== value) seen.percents.push(value);
      }
      const layer = document.querySelector('[data-status]');
      const state = layer ? layer.getAttribute('data-status') : 'none';
      if (seen.states[seen.states.length - 1] !== state) seen.states.push(state);
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    look();
  `);
}

export async function flowSeen(app) {
  return app.session.execute('return window.__e2eFlow || { percents: [], states: [] }');
}
