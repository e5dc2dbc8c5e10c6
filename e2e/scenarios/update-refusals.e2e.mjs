// Updates the user declines or the app refuses: a skipped version is not offered again, a
// forced update cannot be closed, and an image without a digest is never installed.
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { assert, includes } from '../lib/assert.mjs';
import { openSettings, waitForNotice, ZH } from '../lib/pages.mjs';
import { publishRelease } from '../lib/release.mjs';
import { scenario } from '../lib/runner.mjs';
import { makeDiskImage, versionOf } from '../lib/update.mjs';
import { staysFalse, waitFor } from '../lib/wait.mjs';

const dialogText = (app, id) => app.session.execute(`return document.querySelector('[data-testid="${id}"]')?.innerText ?? null`);
const manifestRequests = async (world) => (await world.server.requests(world.settings.ca)).filter((r) => r === '/pastelo/update.json').length;

function offer(world, release) {
  const image = makeDiskImage(world.dir, path.join(world.dir, 'images', 'Pastelo-0.2.0.dmg'));
  return publishRelease(world.www, { version: '0.2.0', changelog: ['新增彩虹画笔'], images: { macos: image }, ...release });
}

scenario('skip a version: not offered again, a newer one is', async (world) => {
  await world.startDesktop();
  offer(world, {});
  await world.startServer();
  let app = await world.launch();
  await waitFor(() => dialogText(app, 'update-dialog'), { what: 'the optional update dialog' });
  await app.clickText(ZH.skip);
  await waitFor(async () => (await dialogText(app, 'update-dialog')) === null, { what: 'the dialog to close' });
  await waitFor(() => world.readConfig().dismissed_version === '0.2.0', { what: 'dismissed_version in config.json' });

  // A manual check says "up to date" and opens nothing.
  await openSettings(app);
  await app.clickText(ZH.check);
  await waitForNotice(app, ZH.upToDate);
  assert.equal(await dialogText(app, 'update-dialog'), null);
  await app.screenshot('skipped-version-up-to-date');

  // Nor at the next start, once both of its checks have asked the server.
  const asked = await manifestRequests(world);
  await app.clickTray('退出');
  await app.waitForExit();
  await app.close();
  app = await world.launch();
  await app.waitForText(ZH.workspace);
  await waitFor(async () => (await manifestRequests(world)) >= asked + 2, { what: 'both start-up checks' });
  await staysFalse(() => dialogText(app, 'update-dialog'), { period: 1500, what: 'the skipped version offered again' });

  // A newer version is offered again (and the skipped one forgotten).
  offer(world, { version: '0.3.0' });
  await openSettings(app);
  await app.clickText(ZH.check);
  const dialog = await waitFor(() => dialogText(app, 'update-dialog'), { what: 'the dialog for 0.3.0' });
  includes(dialog, 'v0.3.0', 'the update dialog');
  assert.equal(world.readConfig().dismissed_version, undefined, 'dismissed_version cleared by the newer offer');
});

scenario('forced update: the dialog cannot be closed', async (world) => {
  await world.startDesktop();
  offer(world, { force: true, changelog: ['安全修复'] });
  await world.startServer();
  const app = await world.launch();
  const text = await waitFor(() => dialogText(app, 'force-modal'), { what: 'the forced update dialog' });
  includes(text, ZH.forceTitle, 'the forced dialog');
  includes(text, 'Version 0.2.0', 'the forced dialog');
  includes(text, '安全修复', 'the forced dialog');
  await app.screenshot('forced-update');
  const buttons = await app.session.execute(`
    return [...document.querySelectorAll('[data-testid="force-modal"] button')].map((b) => b.innerText);
  `);
  assert.equal(buttons.length, 1, `one button in the forced dialog: ${JSON.stringify(buttons)}`);
  includes(buttons[0], ZH.updateNow, 'the button of the forced dialog');

  // Escape, a press on the backdrop and one in the window's corner leave it open.
  await app.session.call('POST', '/actions', {
    actions: [
      { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] },
    ],
  });
  const backdrop = await app.session.css('[data-testid="force-modal"] .modal-backdrop');
  await app.session.execute('arguments[0].click()', backdrop);
  await app.session.call('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', x: 5, y: 5, origin: 'viewport' }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
    ] }],
  });
  await staysFalse(async () => (await dialogText(app, 'force-modal')) === null, { period: 1000, what: 'the forced dialog closing' });
  // The settings gear lies under the dialog: the page cannot be used around it.
  assert.equal(await app.session.execute(`
    const r = document.querySelector('[aria-label="设置"]').getBoundingClientRect();
    const top = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    return !!top.closest('[data-testid="force-modal"]');
  `), true, 'the dialog covers the settings button');
});

// Images that must never reach the installer: no digest (forced or not) and a wrong one.
const REFUSALS = [
  { name: 'forced update without digest', force: true, digest: undefined, message: ZH.incomplete, log: ['hash_status=missing', 'action=rejected', 'force=true'] },
  { name: 'optional update without digest', force: false, digest: undefined, message: ZH.incomplete, log: ['hash_status=missing', 'action=rejected', 'force=false'] },
  { name: 'optional update with a wrong digest', force: false, digest: 'sha256:' + '0'.repeat(64), message: ZH.corrupt, log: ['SHA256 verification failed', 'expected_hash="00000000"'] },
];

for (const refusal of REFUSALS) {
  const kind = refusal.force ? 'forced' : 'optional';
  scenario(`${refusal.name}: refused, nothing installed`, async (world) => {
    await world.startDesktop();
    offer(world, { force: refusal.force, digests: { macos: refusal.digest ?? null } });
    await world.startServer();
    const app = await world.launch();
    await waitFor(() => dialogText(app, refusal.force ? 'force-modal' : 'update-dialog'), { what: `the ${kind} update dialog` });
    await app.clickText(ZH.updateNow);
    const errorId = refusal.force ? 'force-error-modal' : 'update-dialog';
    const text = await waitFor(async () => {
      const t = await dialogText(app, errorId);
      return t?.includes(refusal.message) ? t : undefined;
    }, { timeout: 30000, what: `"${refusal.message}" in the ${kind} dialog` });
    if (refusal.force) {
      includes(text, 'ERR_SHA256_HASH_MISSING', 'the forced error variant');
      includes(text, ZH.retry, 'the forced error variant');
    }
    await app.screenshot('refused');
    assert.deepEqual(world.fakeCalls(), [], 'neither hdiutil nor cp was run');
    assert.deepEqual(readdirSync(world.tmp, { recursive: true }).filter((f) => f.endsWith('.dmg')), [], 'the downloaded image was deleted');
    assert.equal(versionOf(app.binary), 'pastelo-app 0.1.0', 'the installed version');
    assert.deepEqual(world.bundleLeftovers(), [], 'nothing staged beside the installed bundle');
    const line = app.log().split('\n').find((l) => l.includes(refusal.log[0]));
    assert.ok(line, `a log line with ${refusal.log[0]} in:\n${app.log()}`);
    for (const part of refusal.log) includes(line, part, 'the log line');
  });
}

scenario('untrusted release server: its offer is never seen', async (world) => {
  await world.startDesktop();
  offer(world, { force: true });
  await world.startServer();
  // The system's CA list only: the run's test CA, which signed the server, is not in it.
  const system = '/etc/ssl/certs/ca-certificates.crt';
  const app = await world.launch({ extraEnv: { SSL_CERT_FILE: system, CURL_CA_BUNDLE: system } });
  await app.waitForText(ZH.workspace);
  await waitFor(() => app.log().includes('Update fetch failed without usable fallback'), { what: 'the check to fail' });
  const line = app.log().split('\n').find((l) => l.includes('Update fetch failed without usable fallback'));
  includes(line, 'Failed to fetch update.json', 'the failed check');
  assert.match(line, /certificate|SSL|issuer/i, 'a TLS verification failure');
  await staysFalse(() => dialogText(app, 'force-modal'), { period: 1000, what: 'the forced dialog from an untrusted server' });
  assert.equal(world.readConfig().last_known_version, undefined, 'nothing remembered from an untrusted server');
});
