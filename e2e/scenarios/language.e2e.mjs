// The back end speaks the user's language: why an update failed, the tray menu (at once when
// the language changes) and the folder dialog's title are English for an English user and
// Chinese for a Chinese one, whatever the system's language.
import path from 'node:path';
import { assert, includes } from '../lib/assert.mjs';
import { EN, openSettings, ZH } from '../lib/pages.mjs';
import { cancelPicker, PICKER_TITLES } from '../lib/picker.mjs';
import { publishRelease } from '../lib/release.mjs';
import { scenario } from '../lib/runner.mjs';
import { makeDiskImage } from '../lib/update.mjs';
import { waitFor } from '../lib/wait.mjs';

const TRAY = {
  'en-US': ['Show main window', 'Hide main window', '-', 'Quit'],
  'zh-CN': ['显示主窗口', '隐藏主窗口', '-', '退出'],
};
// CJK ideographs and punctuation, fullwidth forms.
const CHINESE = /[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]/;

const pageText = (app) => app.session.execute('return document.body.innerText');
const dialogText = (app) => app.session.execute('return document.querySelector(\'[data-testid="update-dialog"]\')?.innerText ?? null');
const trayLabels = async (app) => (await (await app.trayMenu()).items()).map((i) => (i.type === 'separator' ? '-' : i.label));

async function failedWith(app, message) {
  return waitFor(async () => {
    const text = await dialogText(app);
    return text?.includes(message) ? text : undefined;
  }, { timeout: 30000, what: `"${message}" in the update dialog` });
}

scenario('English user: a failed update, the tray and the folder dialog in English; the tray follows a switch', async (world) => {
  await world.startDesktop();
  const image = makeDiskImage(world.dir, path.join(world.dir, 'images', 'Pastelo-0.2.0.dmg'));
  publishRelease(world.www, { version: '0.2.0', changelog: ['Rainbow brush'], images: { macos: image }, digests: { macos: 'sha256:' + '0'.repeat(64) } });
  await world.startServer();
  // Nothing stored: the system's language decides, as it does for the page.
  const app = await world.launch({ language: 'en-US' });
  await waitFor(() => dialogText(app), { what: 'the optional update dialog' });
  assert.deepEqual(await trayLabels(app), TRAY['en-US'], 'the tray menu');

  await app.clickText(EN.updateNow);
  const dialog = await failedWith(app, 'The installation package failed verification and may be damaged. Please download it again.');
  includes(dialog, EN.retry, 'the failed dialog');
  const page = await pageText(app);
  assert.ok(!CHINESE.test(page), `no Chinese in the English page:\n${page}`);
  await app.screenshot('english-failure');

  await app.clickText(EN.skip);
  await waitFor(async () => (await dialogText(app)) === null, { what: 'the dialog to close' });
  await openSettings(app, EN);
  await app.clickText(EN.change);
  await cancelPicker(world.desktop, { title: PICKER_TITLES['en-US'] });

  // The language changes in the page: the tray says it at once.
  const option = await app.session.css('#settings-language option[value="zh-CN"]');
  await option.click();
  await waitFor(() => world.readConfig().locale === 'zh-CN', { what: 'locale zh-CN in config.json' });
  await waitFor(async () => JSON.stringify(await trayLabels(app)) === JSON.stringify(TRAY['zh-CN']), { what: 'the tray menu in Chinese' });
  await app.clickTray('退出');
  await app.waitForExit();
});

scenario('Chinese user on an English system: the installation refuses in Chinese', async (world) => {
  await world.startDesktop();
  // An image for Linux is offered; the copy that runs is the build's own, never installed.
  publishRelease(world.www, { version: '0.2.0', changelog: ['新增彩虹画笔'] });
  await world.startServer();
  world.writeConfig({ config_version: 1, last_style: 'crayon', save_path: `${world.home}/Downloads`, locale: 'zh-CN' });
  const app = await world.launch({ language: 'en-US', binary: path.join(world.settings.linuxBuild, 'src/app/pastelo-app') });
  await waitFor(() => dialogText(app), { what: 'the optional update dialog' });
  assert.deepEqual(await trayLabels(app), TRAY['zh-CN'], 'the tray menu');

  await app.clickText(ZH.updateNow);
  const dialog = await failedWith(app, '无法更新：这份 Pastelo 不是安装的副本（请用 cmake --install 安装）');
  includes(dialog, ZH.retry, 'the failed dialog');
  const page = await pageText(app);
  assert.ok(!/Cannot update|not installed/.test(page), `no English sentence of the back end in the Chinese page:\n${page}`);
  await app.screenshot('chinese-failure');
  includes(app.log(), 'Update flow failed: Cannot update: this copy of Pastelo was not installed', 'the log keeps the English text');
});
