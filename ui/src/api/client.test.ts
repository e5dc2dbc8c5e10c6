import { describe, expect, it } from 'vitest';
import { errorBody, installBridge } from '../test/bridge';
import {
  checkUpdate,
  clearPostUpdateChangelog,
  errorKeyForCode,
  getSettings,
  invokeCommand,
  IpcException,
  loadConfig,
  onUpdateProgress,
  openExternalLink,
  saveConfig,
  saveDismissedVersion,
  selectFolder,
  startUpdate,
  updateSavePath,
} from './index';

describe('invokeCommand', () => {
  it('turns an error body into an IpcException that keeps every field', async () => {
    const body = errorBody('000002', '加载配置失败', 'Failed to read config file: denied');
    installBridge({ load_config_command: { error: body } });
    const error = await invokeCommand('load_config_command', { request: {} }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(IpcException);
    expect(error).toBeInstanceOf(Error);
    expect(error).toMatchObject({
      name: 'IpcException',
      code: '000002',
      message: '加载配置失败',
      requestId: 'test-000002',
      originalError: 'Failed to read config file: denied',
    });
  });

  it.each([
    ['a plain string from the shell', 'Command nope not found'],
    ['a body without a message', { code: '000002', requestId: 'r' }],
    ['null', null],
    ['a script error', new TypeError('boom')],
  ])('passes %s on unchanged', async (_name, value) => {
    installBridge({ nope: { error: value } });
    await expect(invokeCommand('nope', { request: {} })).rejects.toBe(value);
  });

  it('keeps a non-text message out of the exception text', async () => {
    installBridge({ x: { error: { code: '000002', message: { nested: true }, requestId: 'r' } } });
    await expect(invokeCommand('x', { request: {} })).rejects.toMatchObject({ code: '000002', message: '' });
  });

  it('fails gracefully without the native bridge', async () => {
    await expect(invokeCommand('get_settings', { request: {} })).rejects.toThrow(/bridge/);
    await expect(onUpdateProgress(() => {})).rejects.toThrow(/bridge/);
  });
});

describe('command wrappers', () => {
  it('send each command with its single request argument', async () => {
    const ok = { ok: {} };
    const stub = installBridge({
      get_settings: ok,
      update_save_path: ok,
      select_folder: ok,
      open_external_link: ok,
      check_update: ok,
      start_update: ok,
      load_config_command: ok,
      save_config_command: ok,
    });
    await getSettings();
    await updateSavePath('/tmp/art');
    await selectFolder();
    await openExternalLink('https://example.com');
    await checkUpdate();
    await startUpdate();
    await loadConfig({});
    await saveConfig({ save_path: null, locale: 'en-US' });
    await saveDismissedVersion('1.2.0');
    await clearPostUpdateChangelog();
    expect(stub.calls).toEqual([
      { command: 'get_settings', request: {} },
      { command: 'update_save_path', request: { save_path: '/tmp/art' } },
      { command: 'select_folder', request: {} },
      { command: 'open_external_link', request: { url: 'https://example.com' } },
      { command: 'check_update', request: {} },
      { command: 'start_update', request: {} },
      { command: 'load_config_command', request: {} },
      { command: 'save_config_command', request: { save_path: null, locale: 'en-US' } },
      { command: 'save_config_command', request: { dismissed_version: '1.2.0' } },
      { command: 'save_config_command', request: { clear_post_update_changelog: true } },
    ]);
    for (const call of (window.pasteloBridge!.invoke as unknown as { mock: { calls: unknown[][] } }).mock.calls) {
      expect(Object.keys(call[1] as object)).toEqual(['request']);
    }
  });

  it('resolve with the envelope and drop wrong-typed data fields', async () => {
    installBridge({
      get_settings: { ok: { version: 7, save_path: '/art', announcement: 'oops' } },
      check_update: { ok: { has_update: 'yes', force: true, changelog: ['a', 3, 'b'] } },
    });
    const settings = await getSettings();
    expect(settings).toMatchObject({ code: '000001', message: '操作成功', requestId: 'test-1' });
    expect(settings.data).toEqual({ save_path: '/art' });
    expect((await checkUpdate()).data).toEqual({ force: true, changelog: ['a', 'b'] });
  });
});

describe('event subscriptions', () => {
  it('hand each subscriber the payload; ending one leaves the other', async () => {
    const stub = installBridge();
    const first: unknown[] = [];
    const second: unknown[] = [];
    const stopFirst = await onUpdateProgress((p) => first.push(p));
    await onUpdateProgress((p) => second.push(p));
    stub.emit('update-progress', { status: 'downloading', progress: 5 });
    stopFirst();
    stub.emit('update-progress', { status: 'installing', progress: 0 });
    expect(first).toEqual([{ status: 'downloading', progress: 5 }]);
    expect(second).toEqual([
      { status: 'downloading', progress: 5 },
      { status: 'installing', progress: 0 },
    ]);
  });
});

describe('errorKeyForCode', () => {
  it.each([
    ['000002', 'errors.common.internal'],
    ['000003', 'errors.common.command_not_found'],
    ['006001', 'errors.common.rate_limit'],
    ['101002', 'errors.common.missing_parameter'],
    ['103002', 'errors.common.command_cancelled'],
    ['999999', 'errors.common.unknown'],
    ['2', 'errors.common.unknown'],
    ['', 'errors.common.unknown'],
    [undefined, 'errors.common.unknown'],
    ['toString', 'errors.common.unknown'],
  ])('%j maps to %s', (code, key) => {
    expect(errorKeyForCode(code)).toBe(key);
  });

  it('uses the given fallback for unknown codes', () => {
    expect(errorKeyForCode('999999', 'settings.load_failed')).toBe('settings.load_failed');
  });
});
