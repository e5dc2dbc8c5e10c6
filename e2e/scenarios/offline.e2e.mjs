// Offline start with a remembered forced update: the forced dialog from memory, and starting
// it tells the user to go online ("更新信息不完整，请联网重试").
import { assert, includes } from '../lib/assert.mjs';
import { ZH } from '../lib/pages.mjs';
import { scenario } from '../lib/runner.mjs';
import { waitFor } from '../lib/wait.mjs';

scenario('offline start with a remembered forced update', async (world) => {
  await world.startDesktop();
  // What an earlier online check left behind; no release server runs now.
  world.writeConfig({
    config_version: 1,
    last_style: 'crayon',
    save_path: `${world.home}/Downloads`,
    announcement: null,
    last_known_version: '0.2.0',
    last_known_changelog: ['安全修复'],
    last_update_check: '2025-01-01T00:00:00+00:00',
    last_known_force: true,
  });
  const before = world.readConfigText();
  const app = await world.launch();
  const text = await waitFor(() => app.session.execute('return document.querySelector("[data-testid=force-modal]")?.innerText'), { timeout: 20000, what: 'the forced dialog from the remembered update' });
  includes(text, ZH.forceTitle, 'the forced dialog');
  includes(text, 'Version 0.2.0', 'the forced dialog');
  includes(text, '安全修复', 'the forced dialog');
  await app.screenshot('offline-forced');

  await app.clickText(ZH.updateNow);
  const error = await waitFor(() => app.session.execute('return document.querySelector("[data-testid=force-error-modal]")?.innerText'), { what: 'the forced error variant' });
  includes(error, ZH.incomplete, 'the forced error variant');
  await app.screenshot('offline-forced-refused');
  assert.deepEqual(world.fakeCalls(), [], 'nothing was downloaded or installed');
  assert.equal(world.readConfigText(), before, 'the offline checks wrote nothing');
  includes(app.log(), 'Offline fallback activated', 'the application log');
});
