import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MainPage } from '../../pages/MainPage';
import { deferred, errorBody, installBridge, type Reply, type StubBridge } from '../../test/bridge';
import { useLanguage } from '../../test/i18n';
import type { CheckUpdateOutcome } from '../../update/flow';

const SETTINGS = {
  announcement: {
    detail: 'See [the rules](https://pastelo.example/rules)',
    link_text: 'Join now',
    link_url: 'https://pastelo.example/contest',
    text: 'Drawing **contest**',
  },
  save_path: '/home/mia/Art',
  version: 'v0.1.0',
};
const CONFIG = { config_version: 1, save_path: '/home/mia/Art' };

function setup(replies: Record<string, Reply | Reply[]> = {}, onCheckUpdate = vi.fn<() => Promise<CheckUpdateOutcome>>()) {
  const stub = installBridge({
    get_settings: { ok: SETTINGS },
    load_config_command: { ok: CONFIG },
    save_config_command: { ok: CONFIG },
    select_folder: { ok: { selected_path: '/home/mia/New' } },
    update_save_path: { ok: { save_path: '/home/mia/New' } },
    open_external_link: { ok: { opened: true } },
    ...replies,
  });
  render(<MainPage onCheckUpdate={onCheckUpdate} isCheckingUpdate={false} />);
  return { stub, onCheckUpdate };
}

const panel = () => within(screen.getByRole('dialog', { hidden: true }));
const openPanel = () => fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
const closePanel = () => fireEvent.click(screen.getByRole('button', { name: 'Close settings', hidden: true }));
const notices = () => screen.queryAllByRole('alert').concat(screen.queryAllByRole('status')).filter((n) => n.classList.contains('toast'));
async function notice(text: string, type: string) {
  const found = await screen.findByText(text);
  expect(found.closest('.toast')).toHaveAttribute('data-type', type);
  expect(notices()).toHaveLength(1);
}
async function loaded(stub: StubBridge, times = 1) {
  await waitFor(() => expect(stub.requests('get_settings')).toHaveLength(times));
  await waitFor(() => expect(screen.queryByText('Loading...', { selector: '.settings-loading' })).toBeNull());
}

describe('SettingsPanel', () => {
  beforeEach(() => useLanguage('en-US'));

  it('loads on each opening and shows folder, version and announcement', async () => {
    const { stub } = setup();
    expect(stub.calls).toEqual([]);
    openPanel();
    await loaded(stub);
    expect(panel().getByTestId('save-path')).toHaveTextContent('/home/mia/Art');
    expect(panel().getByTestId('save-path')).toHaveAttribute('title', '/home/mia/Art');
    expect(panel().getByTestId('version')).toHaveTextContent('v0.1.0');
    expect(panel().getByText('contest').tagName).toBe('STRONG');
    fireEvent.click(panel().getByRole('button', { name: 'Join now' }));
    fireEvent.click(panel().getByText('the rules'));
    await waitFor(() =>
      expect(stub.requests('open_external_link')).toEqual([
        { url: 'https://pastelo.example/contest' },
        { url: 'https://pastelo.example/rules' },
      ]),
    );
    closePanel();
    openPanel();
    await loaded(stub, 2);
    expect(stub.requests('load_config_command')).toHaveLength(2);
  });

  it.each<[string, unknown, string]>([
    ['an error body by its code', errorBody('000002'), 'Internal error. Please try again.'],
    ['an unknown code as unknown', errorBody('999999'), 'Something went wrong. Please try again.'],
    ['a plain string with the panel text', 'request: missing field', 'Failed to load settings. Please try again.'],
    ['a body without message with the panel text', { code: '000002' }, 'Failed to load settings. Please try again.'],
  ])('reports a failed load: %s', async (_name, error, text) => {
    const { stub } = setup({ get_settings: { error } });
    openPanel();
    await notice(text, 'error');
    await loaded(stub);
    // Nothing was read: neither folder nor version is made up.
    expect(panel().getByTestId('save-path')).toHaveTextContent('Not available');
    expect(panel().getByTestId('version')).toHaveTextContent('Not available');
    expect(stub.requests('get_settings')).toHaveLength(1);
  });

  it('shows no value before the first load has answered', async () => {
    const late = deferred();
    setup({ get_settings: { deferred: late } });
    openPanel();
    for (const id of ['save-path', 'version']) {
      expect(panel().getByTestId(id)).toHaveTextContent('');
      expect(panel().getByTestId(id)).toHaveAttribute('aria-busy', 'true');
    }
    expect(panel().getByText('Loading...')).toBeInTheDocument();
    await act(async () => late.resolve({ ...SETTINGS, save_path: '' }));
    expect(panel().getByTestId('save-path')).toHaveTextContent('Not set');
    expect(panel().getByTestId('version')).toHaveTextContent('v0.1.0');
  });

  it('keeps earlier values when closed during a load', async () => {
    const late = deferred();
    const { stub } = setup({ get_settings: [{ ok: SETTINGS }, { deferred: late }] });
    openPanel();
    await loaded(stub);
    closePanel();
    openPanel();
    closePanel();
    await act(async () => late.resolve({ ...SETTINGS, save_path: '/late', version: 'v9' }));
    expect(panel().getByTestId('save-path')).toHaveTextContent('/home/mia/Art');
    expect(panel().getByTestId('version')).toHaveTextContent('v0.1.0');
  });

  it('shows nothing raw for wrong-typed settings', async () => {
    const { stub } = setup({ get_settings: { ok: { version: 5, save_path: { p: 1 }, announcement: { text: 3, link_text: 'Go', link_url: '' } } } });
    openPanel();
    await loaded(stub);
    expect(panel().getByTestId('save-path')).toHaveTextContent('Not set');
    expect(panel().getByTestId('version')).toHaveTextContent('Not available');
    expect(panel().getByTestId('announcement')).toBeInTheDocument();
    expect(panel().queryByRole('button', { name: 'Go' })).toBeNull();
    expect(document.body.textContent).not.toContain('[object');
  });

  describe('save folder', () => {
    it('stores the chosen folder and says so', async () => {
      const { stub } = setup();
      openPanel();
      await loaded(stub);
      fireEvent.click(panel().getByRole('button', { name: 'Change' }));
      await notice('Save location updated', 'success');
      expect(stub.requests('update_save_path')).toEqual([{ save_path: '/home/mia/New' }]);
      expect(panel().getByTestId('save-path')).toHaveTextContent('/home/mia/New');
    });

    it.each<[string, Record<string, Reply>, string, string]>([
      ['a cancelled dialog is an info notice', { select_folder: { ok: {} } }, 'Selection canceled', 'info'],
      ['an empty path is a cancel too', { select_folder: { ok: { selected_path: '' } } }, 'Selection canceled', 'info'],
      ['a refused path by its code', { update_save_path: { error: errorBody('101002', '请先选择保存路径') } }, 'Required parameter is missing.', 'error'],
      ['a picker failure without body', { select_folder: { error: 'select_folder failed' } }, 'Failed to update save location', 'error'],
    ])('%s', async (_name, replies, text, type) => {
      const { stub } = setup(replies);
      openPanel();
      await loaded(stub);
      fireEvent.click(panel().getByRole('button', { name: 'Change' }));
      await notice(text, type);
      expect(panel().getByTestId('save-path')).toHaveTextContent('/home/mia/Art');
      expect(panel().getByRole('button', { name: 'Change' })).not.toHaveAttribute('aria-disabled');
    });

    it('stays busy while the picker is open, keeping focus and ignoring presses', async () => {
      const { stub } = setup({ select_folder: { never: true } });
      openPanel();
      await loaded(stub);
      const button = panel().getByRole('button', { name: 'Change' });
      button.focus();
      fireEvent.click(button);
      expect(await panel().findByRole('button', { name: 'Updating...' })).toHaveAttribute('aria-disabled', 'true');
      expect(document.activeElement).toBe(button);
      fireEvent.click(button);
      expect(stub.requests('select_folder')).toHaveLength(1);
    });
  });

  describe('language', () => {
    it('switches every text at once and saves the choice with the stored folder', async () => {
      const save = deferred();
      const { stub } = setup({ save_config_command: { deferred: save } });
      openPanel();
      await loaded(stub);
      fireEvent.change(panel().getByRole('combobox'), { target: { value: 'zh-CN' } });
      expect(await screen.findByRole('button', { name: '设置' })).toBeInTheDocument();
      expect(panel().getByText('默认保存位置')).toBeInTheDocument();
      expect(panel().getByRole('combobox')).toHaveAttribute('aria-disabled', 'true');
      // A change while the choice is saved is ignored.
      fireEvent.change(panel().getByRole('combobox'), { target: { value: 'en-US' } });
      expect(panel().getByRole('combobox')).toHaveValue('zh-CN');
      expect(stub.requests('save_config_command')).toEqual([{ save_path: '/home/mia/Art', locale: 'zh-CN' }]);
      await act(async () => save.resolve(CONFIG));
      expect(panel().getByRole('combobox')).not.toHaveAttribute('aria-disabled');
      expect(panel().getByRole('combobox')).toHaveValue('zh-CN');
    });

    it('keeps a folder chosen earlier in the same opening when the language changes', async () => {
      const { stub } = setup();
      openPanel();
      await loaded(stub);
      fireEvent.click(panel().getByRole('button', { name: 'Change' }));
      await notice('Save location updated', 'success');
      fireEvent.change(panel().getByRole('combobox'), { target: { value: 'zh-CN' } });
      await waitFor(() => expect(stub.requests('save_config_command')).toHaveLength(1));
      expect(stub.requests('save_config_command')[0]).toEqual({ save_path: '/home/mia/New', locale: 'zh-CN' });
    });

    it('does nothing when the chosen language is already selected', async () => {
      const { stub } = setup();
      openPanel();
      await loaded(stub);
      fireEvent.change(panel().getByRole('combobox'), { target: { value: 'en-US' } });
      expect(stub.requests('save_config_command')).toEqual([]);
    });

    it('reports a failed save and keeps the new choice', async () => {
      const { stub } = setup({ save_config_command: { error: errorBody('101003', '不支持的语言') } });
      openPanel();
      await loaded(stub);
      fireEvent.change(panel().getByRole('combobox'), { target: { value: 'zh-CN' } });
      await notice('参数格式无效', 'error');
      expect(panel().getByRole('combobox')).toHaveValue('zh-CN');
      expect(panel().getByRole('combobox')).not.toHaveAttribute('aria-disabled');
    });

    it('reads the configuration first when the panel has none yet', async () => {
      const { stub } = setup({ get_settings: { never: true } });
      openPanel();
      fireEvent.change(panel().getByRole('combobox'), { target: { value: 'zh-CN' } });
      await waitFor(() => expect(stub.requests('save_config_command')).toHaveLength(1));
      expect(stub.requests('load_config_command')).toHaveLength(2);
      expect(stub.requests('save_config_command')[0]).toEqual({ save_path: '/home/mia/Art', locale: 'zh-CN' });
    });
  });

  it.each<[CheckUpdateOutcome['status'], string | undefined, string | undefined]>([
    ['no_update', "You're up to date", 'info'],
    ['error', 'Update check failed. Please try again.', 'error'],
    ['update_available', undefined, undefined],
  ])('a manual check with outcome %s', async (status, text, type) => {
    const { stub, onCheckUpdate } = setup();
    onCheckUpdate.mockResolvedValue({ status });
    openPanel();
    await loaded(stub);
    fireEvent.click(panel().getByRole('button', { name: 'Check for updates' }));
    await waitFor(() => expect(onCheckUpdate).toHaveBeenCalledTimes(1));
    if (text) {
      await notice(text, type!);
    } else {
      await act(async () => {});
      expect(notices()).toHaveLength(0);
    }
  });

  it('reports a failed link with its code and resets the button', async () => {
    const { stub } = setup({ open_external_link: { error: errorBody('101003', '该链接不受支持，已阻止打开') } });
    openPanel();
    await loaded(stub);
    fireEvent.click(panel().getByRole('button', { name: 'Join now' }));
    await notice('Invalid parameter format.', 'error');
    expect(panel().getByRole('button', { name: 'Join now' })).not.toHaveAttribute('aria-disabled');
  });
});
