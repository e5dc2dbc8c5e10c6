// What the scenarios do in the page, in the user's terms.
import { waitFor } from './wait.mjs';

export const ZH = {
  workspace: '工作台即将升级',
  loading: '加载中...',
  settings: '设置',
  closeSettings: '关闭设置',
  change: '更改',
  saveSuccess: '保存位置已更新',
  check: '检查更新',
  upToDate: '当前已是最新版本',
  invalidParameter: '参数格式无效',
  updateNow: '立即更新',
  skip: '跳过此版本',
  readyTitle: '新版本已准备就绪',
  forceTitle: '需要更新才能继续使用',
  incomplete: '更新信息不完整，请联网重试',
  corrupt: '安装包校验失败，文件可能已损坏，请重新下载',
  postUpdateTitle: '本次更新内容',
  understand: '我知道了',
  downloading: '下载中...',
  installing: '正在安装，请稍候...',
  retry: '重试',
};

export const EN = {
  workspace: 'Workspace upgrading soon',
  loading: 'Loading...',
  settings: 'Settings',
  closeSettings: 'Close settings',
  saveLabel: 'Default save location',
  languageLabel: 'Language',
  versionLabel: 'About Pastelo',
  change: 'Change',
  check: 'Check for updates',
  updateNow: 'Update now',
  skip: 'Skip this version',
  retry: 'Retry',
};

/** Opens the settings panel and waits until its load has filled it. */
export async function openSettings(app, texts = ZH) {
  await app.clickLabelled(texts.settings);
  await waitFor(async () => {
    const version = await (await app.session.css('[data-testid="version"]')).text();
    const loading = await app.session.execute('return document.querySelector(".settings-loading") !== null');
    return version && version !== 'v0.0.0' && !loading;
  }, { what: 'the settings panel to load' });
  // The panel slides in over 300 ms; wait until it rests at the right edge.
  await waitFor(() => app.session.execute(
    'const r = document.querySelector(".settings-panel").getBoundingClientRect(); return Math.abs(r.right - window.innerWidth) < 1;',
  ), { what: 'the settings panel to finish sliding in' });
}

export async function closeSettings(app, texts = ZH) {
  await app.clickLabelled(texts.closeSettings);
  await waitFor(() => app.session.execute('return !document.querySelector(".settings-layer--open")'), { what: 'the settings panel to close' });
}

export async function settingsValues(app) {
  return app.session.execute(`
    const text = (id) => document.querySelector('[data-testid="' + id + '"]')?.innerText ?? null;
    return { savePath: text('save-path'), version: text('version'), announcement: text('announcement') };
  `);
}

/** The text of the notice (toast) currently shown and settled (fully opaque), or null. */
export async function noticeText(app) {
  return app.session.execute(`
    const el = document.querySelector('.toast:not(.toast--hidden) .toast__message');
    if (!el || getComputedStyle(el.closest('.toast')).opacity !== '1') return null;
    return el.innerText;
  `);
}

export async function waitForNotice(app, text, timeout = 10000) {
  return waitFor(async () => (await noticeText(app)) === text, { timeout, what: `the notice "${text}"` });
}
