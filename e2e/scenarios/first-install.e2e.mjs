// The first installation as a new user makes it, without building: the release published
// with the vendor's tool, install.sh fetched over TLS and run with `curl … | sh` in a fresh
// HOME, the app started from its menu entry's Exec= line, updated by the release server's
// next version, and removed again with `pastelo-app --uninstall` (then installed offline
// with `sh install.sh --image` and removed with --purge). And each refusal of install.sh:
// one line, exit status 1, nothing left behind.
import { execFileSync, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { assert } from '../lib/assert.mjs';
import { makeLinuxImage } from '../lib/linux-install.mjs';
import { openSettings, settingsValues, ZH } from '../lib/pages.mjs';
import { TAG_VARIABLE } from '../lib/processes.mjs';
import { publishRelease, runReleaseTool } from '../lib/release.mjs';
import { ORIGIN } from '../lib/release-server.mjs';
import { scenario } from '../lib/runner.mjs';
import { binaryOfVersion, readReleaseNotes, waitForOffer, watchFlow } from '../lib/update.mjs';
import { waitFor } from '../lib/wait.mjs';

const NOTES = ['新增彩虹画笔'];
const INSTALL_COMMAND = `curl -fsSL ${ORIGIN}/pastelo/install.sh | sh`;

/**
 * The 0.1.0 image as users get it: `cmake --install --strip` of the Linux test build, packed
 * by the vendor's tool.
 */
function firstImage(world) {
  const tree = path.join(world.dir, 'release-tree');
  execFileSync('cmake', ['--install', world.settings.linuxBuild, '--strip', '--prefix', tree], { stdio: 'pipe' });
  assert.ok(!existsSync(path.join(tree, 'pastelo', 'bin', 'pastelo-release')), 'the vendor\'s tool is not in the image');
  const image = path.join(world.dir, 'images', 'Pastelo-0.1.0-linux.tar.gz');
  mkdirSync(path.dirname(image), { recursive: true });
  runReleaseTool(['package', path.join(tree, 'pastelo'), '-o', image]);
  rmSync(tree, { recursive: true, force: true });
  return image;
}

/** Runs a shell command line as the scenario's user would, in their HOME. */
function shell(world, commandLine, extraEnv = {}) {
  const result = spawnSync('sh', ['-c', commandLine], {
    cwd: world.home,
    encoding: 'utf8',
    timeout: 180000,
    env: {
      ...world.baseEnv(),
      SSL_CERT_FILE: world.settings.ca,
      CURL_CA_BUNDLE: world.settings.ca,
      PASTELO_CONFIG_DIR: world.configDir,
      [TAG_VARIABLE]: world.tag,
      ...extraEnv,
    },
  });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

/** Every file, link and folder below `root`, as paths relative to it. */
function fileList(root) {
  if (!existsSync(root)) return [];
  return readdirSync(root, { recursive: true }).map(String).sort();
}

/**
 * The files and links below `root`, and the folders Pastelo names: the desktop's own folders
 * (~/.local/share and the like) may stay once made, as they do for every program.
 */
function pasteloFiles(root) {
  return fileList(root).filter((f) => !lstatSync(path.join(root, f)).isDirectory() || /pastelo/.test(path.basename(f)));
}

/** The program of the desktop entry's Exec= line. */
function execProgram(entryPath) {
  const exec = readFileSync(entryPath, 'utf8').match(/^Exec=(.*)$/m)?.[1];
  assert.ok(exec, `an Exec= line in ${entryPath}`);
  return exec.replace(/^"(.*)"$/, '$1');
}

scenario('First install with curl | sh: started from the menu, updated, uninstalled without a trace', async (world) => {
  await world.startDesktop();
  const image = firstImage(world);
  publishRelease(world.www, { version: '0.1.0', images: { linux: image } });
  await world.startServer();
  // The configuration lives where the app keeps it by default: under HOME.
  world.configDir = path.join(world.home, '.config', 'pastelo-test');
  const before = pasteloFiles(world.home);

  const started = Date.now();
  const install = shell(world, INSTALL_COMMAND);
  assert.equal(install.status, 0, `install.sh: ${install.stderr}`);
  assert.match(install.stdout, /Pastelo 0\.1\.0 is installed in .*\/\.local\/opt\/pastelo\./, 'what install.sh says');
  assert.match(install.stdout, /Start it from your desktop's menu, or run: /, 'how to start it');
  const dir = path.join(world.home, '.local', 'opt', 'pastelo');
  const entry = path.join(world.home, '.local', 'share', 'applications', 'com.norvale.pastelo-app.desktop');
  const program = execProgram(entry);
  assert.equal(program, path.join(dir, 'bin', 'pastelo-app'), 'the menu entry starts the installed program');
  for (const size of [16, 32, 48, 128, 256])
    assert.ok(existsSync(path.join(world.home, `.local/share/icons/hicolor/${size}x${size}/apps/com.norvale.pastelo-app.png`)), `the ${size} px icon`);
  assert.ok(existsSync(path.join(world.home, '.local', 'bin', 'pastelo-app')), 'the command on PATH');

  let app = await world.launch({ language: 'zh-CN', binary: program });
  await app.waitForText(ZH.workspace);
  console.log(`    first install: ${((Date.now() - started) / 1000).toFixed(2)} s from curl to the running page; image ${(statSync(image).size / 2 ** 20).toFixed(2)} MiB`);
  const again = shell(world, INSTALL_COMMAND);
  assert.equal(again.status, 0, `install.sh again: ${again.stderr}`);
  assert.match(again.stdout, /Pastelo 0\.1\.0 is already installed in /, 'install.sh run again');
  await app.clickTray('退出');
  await app.waitForExit();
  await app.close();

  // The next version, offered by the release server, installed by the installed copy itself.
  const next = path.join(world.dir, 'pastelo-app-0.2.0');
  binaryOfVersion(program, next);
  const nextImage = makeLinuxImage(world.dir, path.join(world.dir, 'images', 'Pastelo-0.2.0-linux.tar.gz'), dir, { executable: next });
  publishRelease(world.www, { version: '0.2.0', changelog: NOTES, images: { linux: nextImage } });
  app = await world.launch({ language: 'zh-CN', binary: execProgram(entry) });
  await waitForOffer(app, '0.2.0', NOTES);
  await watchFlow(app);
  await app.clickText(ZH.updateNow);
  await app.waitForRestart(120000);
  await readReleaseNotes(app, '0.2.0', NOTES);
  await openSettings(app);
  assert.equal((await settingsValues(app)).version, 'v0.2.0', 'the settings panel shows the new version');
  await app.clickTray('退出');
  await app.waitForExit();
  await app.close();
  await waitFor(() => readdirSync(path.dirname(dir)).length === 1, { what: 'the previous version removed beside the installation' });

  // Uninstalled: only the configuration is left.
  const removed = shell(world, 'pastelo-app --uninstall', { PATH: `${path.join(world.home, '.local', 'bin')}:/usr/bin:/bin` });
  assert.equal(removed.status, 0, `--uninstall: ${removed.stderr}`);
  assert.match(removed.stdout, /^Removed Pastelo 0\.2\.0 from .*\/\.local\/opt\/pastelo$/m, 'what --uninstall says');
  assert.match(removed.stdout, /^Kept your settings in /m, 'the settings are kept');
  const kept = pasteloFiles(world.home).filter((f) => !before.includes(f));
  assert.ok(kept.includes('.config/pastelo-test/config.json') && kept.every((f) => f.startsWith('.config/pastelo-test')), `only the configuration is left: ${kept.join(', ')}`);
  // A copy that was not installed this way refuses, and removes nothing.
  const built = path.join(world.settings.linuxBuild, 'src', 'app', 'pastelo-app');
  const refused = shell(world, `${built} --uninstall`);
  assert.equal(refused.status, 1, `--uninstall of the build: ${refused.stdout}`);
  assert.match(refused.stderr, /^Cannot uninstall: this copy of Pastelo \(.*\) was not installed: .*; nothing was removed\n$/, 'the refusal');
  assert.ok(existsSync(built), 'the build is untouched');

  // Offline, from the image already downloaded; then removed with the settings.
  copyFileSync(nextImage, path.join(world.home, 'Pastelo-0.2.0-linux.tar.gz'));
  const script = path.join(world.home, 'install.sh');
  writeFileSync(script, readFileSync(path.join(world.www, 'pastelo', 'install.sh')));
  const offline = shell(world, 'sh install.sh --image Pastelo-0.2.0-linux.tar.gz');
  assert.equal(offline.status, 0, `install.sh --image: ${offline.stderr}`);
  const purged = shell(world, `${path.join(world.home, '.local', 'bin', 'pastelo-app')} --uninstall --purge`);
  assert.equal(purged.status, 0, `--uninstall --purge: ${purged.stderr}`);
  assert.match(purged.stdout, /^Removed your settings/m, 'the settings are removed');
  rmSync(script);
  rmSync(path.join(world.home, 'Pastelo-0.2.0-linux.tar.gz'));
  const left = pasteloFiles(world.home).filter((f) => !before.includes(f));
  assert.deepEqual(left, [], 'nothing of Pastelo is left under HOME');
}, { fakePrograms: false, timeout: 420000, displays: ['x11'] });

/** A stand-in program on PATH: a shell script. */
function standIn(folder, name, body) {
  mkdirSync(folder, { recursive: true });
  const file = path.join(folder, name);
  writeFileSync(file, `#!/bin/sh\n${body}\n`);
  chmodSync(file, 0o755);
}

scenario('install.sh refuses in one line, exit 1, nothing left behind', async (world) => {
  const image = firstImage(world);
  publishRelease(world.www, { version: '0.1.0', images: { linux: image } });
  const published = readFileSync(path.join(world.www, 'pastelo', 'install.sh'), 'utf8');
  const bin = path.join(world.dir, 'stand-ins');
  standIn(path.join(bin, 'ldd'), 'ldd', 'echo "	libwebkit2gtk-4.1.so.0 => not found"\necho "	libc.so.6 => /lib/libc.so.6 (0x0)"');
  standIn(path.join(bin, 'uname'), 'uname', 'case "$1" in -m) echo aarch64 ;; *) echo Linux ;; esac');
  const foreign = path.join(world.dir, 'foreign');
  mkdirSync(path.join(foreign, 'pastelo'), { recursive: true });
  writeFileSync(path.join(foreign, 'pastelo', 'notes.txt'), 'mine\n');
  const locked = path.join(world.dir, 'locked');
  mkdirSync(locked, { recursive: true });
  chmodSync(locked, 0o555);
  const damaged = path.join(world.dir, 'damaged.tar.gz');
  const bytes = readFileSync(image);
  bytes[bytes.length >> 1] ^= 0xff;
  writeFileSync(damaged, bytes);
  const keys = path.join(world.dir, 'keys');
  mkdirSync(keys, { recursive: true });
  runReleaseTool(['keygen', '-o', path.join(keys, 'vendor')]);
  const publicPem = readFileSync(path.join(keys, 'vendor.pub'), 'utf8').trim();
  const asRoot = process.getuid?.() === 0;

  const cases = [
    { name: 'missing library', path: `${path.join(bin, 'ldd')}:/usr/bin:/bin`, image,
      line: /^Cannot install Pastelo: libraries it needs are missing \(libwebkit2gtk-4\.1\.so\.0\); install them with: sudo apt-get install libwebkit2gtk-4\.1-0$/ },
    { name: 'wrong architecture', path: `${path.join(bin, 'uname')}:/usr/bin:/bin`, image,
      line: /^Cannot install Pastelo: this release is for x86_64 computers, and this one is aarch64$/ },
    { name: 'digest mismatch', image: damaged,
      line: /^Cannot install Pastelo: the image's SHA-256 is [0-9a-f]{64}, not this release's [0-9a-f]{64}: it is damaged or not this release's image$/ },
    { name: 'signature missing with a key configured', image, script: published.replace("PUBLIC_KEY=''", `PUBLIC_KEY='${publicPem}'`),
      line: /^Cannot install Pastelo: this release is not signed, and Pastelo installs only signed releases$/ },
    { name: 'signature that does not verify', image,
      script: published.replace("PUBLIC_KEY=''", `PUBLIC_KEY='${publicPem}'`).replace("SIGNATURE=''", `SIGNATURE='${Buffer.alloc(64, 7).toString('base64')}'`),
      line: /^Cannot install Pastelo: the image's signature does not verify: it is not the vendor's release$/ },
    // Root may write in any folder of its own; not in one of /proc.
    { name: 'unwritable prefix', image, prefix: asRoot ? '/proc/1/apps' : path.join(locked, 'apps'),
      line: /^Cannot install Pastelo: no permission to write in (\/proc\/1|.*\/locked); choose a folder you own with PASTELO_PREFIX$/ },
    { name: 'foreign folder at the prefix', image, prefix: foreign,
      line: /^Cannot install Pastelo: .*\/foreign\/pastelo holds something that is not a Pastelo installation; move it away or choose another folder with PASTELO_PREFIX$/ },
    { name: 'truncated download', fault: `close-after=${bytes.length >> 1}`,
      line: /^Cannot install Pastelo: the download of https:\/\/.*\/pastelo\/Pastelo-0\.1\.0-linux\.tar\.gz failed$/ },
  ];
  for (const c of cases) {
    const script = path.join(world.dir, 'install.sh');
    writeFileSync(script, c.script ?? published);
    if (c.fault) {
      await world.startServer({ '/pastelo/Pastelo-0.1.0-linux.tar.gz': c.fault });
    }
    const before = { home: fileList(world.home), tmp: fileList(world.tmp), foreign: fileList(foreign), locked: fileList(locked) };
    const run = shell(world, c.image ? `sh ${script} --image ${c.image}` : `sh ${script}`, {
      ...(c.path && { PATH: c.path }),
      ...(c.prefix && { PASTELO_PREFIX: c.prefix }),
    });
    if (c.fault) await world.stopServer();
    assert.equal(run.status, 1, `${c.name}: the exit status (${run.stderr})`);
    const lines = run.stderr.split('\n').filter(Boolean);
    assert.equal(lines.length, 1, `${c.name}: one line: ${run.stderr}`);
    assert.match(lines[0], c.line, `${c.name}: the line`);
    const after = { home: fileList(world.home), tmp: fileList(world.tmp), foreign: fileList(foreign), locked: fileList(locked) };
    assert.deepEqual(after, before, `${c.name}: nothing left behind`);
  }
  chmodSync(locked, 0o755);
}, { fakePrograms: false, timeout: 240000, displays: ['x11'] });
