// Update fixtures: the disk image the release server offers, and watching the update's
// progress in the page.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { sha256File } from './release-server.mjs';

/**
 * The application binary of another version: the build with its version text replaced.
 * The build has one version (a setting of the build); the suite makes the "new version"
 * by rewriting the NUL-terminated "0.1.0" in the executable's read-only data.
 */
export function binaryOfVersion(source, target, from = '0.1.0', to = '0.2.0') {
  if (from.length !== to.length) throw new Error('versions must have the same length');
  const bytes = readFileSync(source);
  const needle = Buffer.from(`${from}\0`);
  let count = 0;
  for (let at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + 1)) {
    const before = at > 0 ? bytes[at - 1] : 0;
    if ((before >= 0x30 && before <= 0x39) || before === 0x2e || /[A-Za-z]/.test(String.fromCharCode(before))) continue;
    bytes.write(to, at, 'latin1');
    count += 1;
  }
  if (count === 0) throw new Error(`no "${from}" found in ${source}`);
  writeFileSync(target, bytes);
  chmodSync(target, 0o755);
  return count;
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
