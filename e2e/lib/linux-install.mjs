// The Linux installation, for real: `cmake --install` of the Linux-profile test build into
// a scenario's own prefix, and the update image made from that same install tree.
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { runReleaseTool } from './release.mjs';
import { stagingPattern } from './world.mjs';

/**
 * Installs build/e2e-linux into a fresh prefix in the scenario's folder.
 * Returns { prefix, dir: PREFIX/pastelo, executable: PREFIX/pastelo/bin/pastelo-app }.
 */
export function installLinux(world) {
  const prefix = path.join(world.dir, 'prefix');
  rmSync(prefix, { recursive: true, force: true });
  mkdirSync(prefix, { recursive: true });
  execFileSync('cmake', ['--install', world.settings.linuxBuild, '--prefix', prefix], { stdio: 'pipe' });
  const dir = path.join(prefix, 'pastelo');
  const executable = path.join(dir, 'bin', 'pastelo-app');
  if (!existsSync(executable)) throw new Error(`cmake --install left no ${executable}`);
  return { prefix, dir, executable };
}

/**
 * The update image of another version: a copy of the installed tree `dir` whose
 * bin/pastelo-app is `executable` (or is made by `writeExecutable(path)`), packed by
 * `pastelo-release package` as the vendor packs it. Returns the image's path.
 */
export function makeLinuxImage(workDir, imagePath, dir, { executable, writeExecutable }) {
  const stage = path.join(workDir, 'image-linux');
  rmSync(stage, { recursive: true, force: true });
  mkdirSync(stage, { recursive: true });
  execFileSync('cp', ['-a', dir, path.join(stage, 'pastelo')]);
  const target = path.join(stage, 'pastelo', 'bin', 'pastelo-app');
  rmSync(target);
  if (executable) copyFileSync(executable, target);
  else writeExecutable(target);
  chmodSync(target, 0o755);
  mkdirSync(path.dirname(imagePath), { recursive: true });
  runReleaseTool(['package', path.join(stage, 'pastelo'), '-o', imagePath]);
  rmSync(stage, { recursive: true, force: true });
  return imagePath;
}

/** Hidden folders an update left beside PREFIX/pastelo. */
export function linuxLeftovers(prefix) {
  return readdirSync(prefix).filter((name) => stagingPattern('pastelo').test(name));
}
