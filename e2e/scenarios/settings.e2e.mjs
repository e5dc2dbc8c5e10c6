// The road of a setting: the save folder through the real GTK folder dialog, the language
// switched with every text following at once, and both kept across a restart.
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { assert, excludes, includes } from '../lib/assert.mjs';
import { EN, openSettings, settingsValues, waitForNotice, ZH } from '../lib/pages.mjs';
import { cancelPicker, chooseFolder, LOCATION_ENTRY_COMPLAINT, PICKER_TITLES, waitForPicker } from '../lib/picker.mjs';
import { publishRelease } from '../lib/release.mjs';
import { scenario } from '../lib/runner.mjs';
import { waitFor } from '../lib/wait.mjs';

// Texts of the main page and the settings panel that a language switch must change.
const ENGLISH_TEXTS = [EN.workspace, EN.saveLabel, EN.languageLabel, EN.versionLabel, EN.change, EN.check, EN.settings];
const CHINESE_TEXTS = [ZH.workspace, '默认保存位置', '语言', '关于 Pastelo', ZH.change, ZH.check, ZH.settings];

async function visibleTexts(app) {
  return app.session.execute(`
    const labels = [...document.querySelectorAll('[aria-label]')].map((e) => e.getAttribute('aria-label'));
    return document.body.innerText + '\\n' + labels.join('\\n');
  `);
}

async function chooseLanguage(app, tag) {
  const option = await app.session.css(`#settings-language option[value="${tag}"]`);
  await option.click();
  await waitFor(async () => (await (await app.session.css('#settings-language')).property('value')) === tag, { what: `the selector to show ${tag}` });
}

scenario('settings: folder dialog, language switch, both kept after a restart', async (world) => {
  await world.startDesktop();
  publishRelease(world.www, { version: '0.0.9' });
  await world.startServer();
  // The system speaks English; nothing is stored yet, so the page follows it.
  const app = await world.launch({ language: 'en-US' });
  await app.waitForText(EN.workspace);
  await openSettings(app, EN);

  // Cancelling the dialog changes nothing.
  const before = (await settingsValues(app)).savePath;
  await app.clickText(EN.change);
  // Titled in the user's language.
  const title = PICKER_TITLES['en-US'];
  await waitForPicker(world.desktop, { title });
  await world.screenshot('folder-dialog');
  await cancelPicker(world.desktop, { title });
  await waitForNotice(app, 'Selection canceled');
  assert.equal((await settingsValues(app)).savePath, before);

  // A folder typed into the real dialog becomes the stored save folder.
  const chosen = path.join(world.home, 'My Drawings');
  mkdirSync(chosen, { recursive: true });
  await app.clickText(EN.change);
  await chooseFolder(world.desktop, chosen, { title, beforeConfirm: () => world.screenshot('folder-dialog-typed') });
  await waitForNotice(app, 'Save location updated');
  assert.equal((await settingsValues(app)).savePath, chosen);
  assert.equal(world.readConfig().save_path, chosen, 'save_path in config.json');
  await app.screenshot('save-folder-changed');

  // Switching to Chinese changes every text at once and stores the language.
  let texts = await visibleTexts(app);
  for (const t of ENGLISH_TEXTS) includes(texts, t, 'the English page');
  await chooseLanguage(app, 'zh-CN');
  await waitFor(async () => (await visibleTexts(app)).includes(ZH.workspace), { what: 'the page to turn Chinese' });
  texts = await visibleTexts(app);
  for (const t of CHINESE_TEXTS) includes(texts, t, 'the page after switching to Chinese');
  for (const t of ENGLISH_TEXTS) excludes(texts, t, 'the page after switching to Chinese');
  await waitFor(() => world.readConfig().locale === 'zh-CN', { what: 'locale zh-CN in config.json' });
  const savedAfterSwitch = world.readConfig().save_path;
  await app.screenshot('switched-to-chinese');

  // Quit through the tray and start again: the system still speaks English, the app Chinese.
  await app.clickTray('退出');
  assert.deepEqual(await app.waitForExit(), { code: 0, signal: null }, 'exit status of the quit');
  await app.close();
  const again = await world.launch({ language: 'en-US' });
  await again.waitForText(ZH.workspace);
  await openSettings(again, ZH);
  texts = await visibleTexts(again);
  for (const t of CHINESE_TEXTS) includes(texts, t, 'the page after the restart');
  for (const t of ENGLISH_TEXTS) excludes(texts, t, 'the page after the restart');
  assert.equal(await (await again.session.css('#settings-language')).property('value'), 'zh-CN');
  await again.screenshot('restarted-in-chinese');
  // Checked last so that a failure here leaves the rest of the road checked.
  assert.equal(savedAfterSwitch, chosen, 'the language change keeps the save folder chosen before it (config.json)');
  assert.equal((await settingsValues(again)).savePath, chosen, 'the save folder after the restart');
}, { foreignComplaints: [LOCATION_ENTRY_COMPLAINT] });
