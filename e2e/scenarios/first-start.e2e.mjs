// First start: the configuration file is created with its four default lines, the main page
// shows the spinner and the upgrading notice, and the settings panel shows the version, the
// save folder and, once the release server has sent one, the announcement.
import path from 'node:path';
import { assert, includes } from '../lib/assert.mjs';
import { closeSettings, openSettings, settingsValues, waitForNotice, ZH } from '../lib/pages.mjs';
import { publishRelease } from '../lib/release.mjs';
import { ORIGIN } from '../lib/release-server.mjs';
import { scenario } from '../lib/runner.mjs';
import { waitFor } from '../lib/wait.mjs';

scenario('first start: default configuration, main page, settings and announcement', async (world) => {
  await world.startDesktop();
  // No release server yet: an offline check writes nothing, so the file stays as created.
  const app = await world.launch({ language: 'zh-CN' });
  await app.waitForText(ZH.workspace);
  const downloads = path.join(world.home, 'Downloads');
  const text = await waitFor(() => {
    try {
      return world.readConfigText();
    } catch {
      return undefined;
    }
  }, { what: 'config.json to be created' });
  assert.equal(
    text,
    `{\n  "config_version": 1,\n  "last_style": "crayon",\n  "save_path": ${JSON.stringify(downloads)},\n  "announcement": null\n}`,
    'the first-start configuration file',
  );
  assert.equal(await app.session.execute('return document.querySelectorAll(".loading-ring").length'), 1, 'one spinner');
  // It turns (in steps, from a timer): its rotation changes.
  const ringTurn = () => app.session.execute('return document.querySelector(".loading-ring").style.transform');
  const firstTurn = await ringTurn();
  await waitFor(async () => (await ringTurn()) !== firstTurn, { timeout: 5000, what: 'the spinner to turn' });
  includes(await app.bodyText(), ZH.loading, 'the main page');
  assert.equal(await app.session.title(), 'Pastelo - 儿童绘画创作工具', 'the title of the page');
  await app.screenshot('main-page');

  await openSettings(app);
  let values = await settingsValues(app);
  assert.equal(values.version, 'v0.1.0');
  assert.equal(values.savePath, downloads);
  assert.equal(values.announcement, null, 'no announcement before the server sent one');
  await app.screenshot('settings-offline');

  // The server comes up with an announcement; the manual check brings it in.
  publishRelease(world.www, {
    version: '0.0.9',
    changelog: ['旧版本'],
    announcement: {
      text: '**春季**创作活动开始啦',
      detail: '活动详情见[官网](https://localhost:47443/news)。\n\n- 每周更新主题',
      link_text: '查看活动',
      link_url: `${ORIGIN}/events/spring`,
    },
  });
  await world.startServer();
  await app.clickText(ZH.check);
  await waitForNotice(app, ZH.upToDate);
  await waitFor(() => world.readConfig().announcement?.text === '**春季**创作活动开始啦', { what: 'the announcement to be stored' });
  const stored = world.readConfig();
  assert.equal(stored.last_known_version, '0.0.9');
  assert.deepEqual(stored.last_known_changelog, ['旧版本']);

  // The panel reads the announcement when it opens.
  await closeSettings(app);
  await openSettings(app);
  values = await settingsValues(app);
  includes(values.announcement, '春季创作活动开始啦', 'the announcement block');
  includes(values.announcement, '每周更新主题', 'the announcement block');
  includes(values.announcement, '查看活动', 'the announcement block');
  assert.equal(await app.session.execute('return document.querySelector("[data-testid=announcement] strong")?.innerText'), '春季', 'bold run');
  await app.screenshot('settings-announcement');
});
