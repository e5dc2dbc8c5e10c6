import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { App } from './App';
import { i18n } from './i18n';
import { deferred, errorBody, installBridge, type Reply } from './test/bridge';
import { useLanguage } from './test/i18n';

const OPTIONAL = { announcement_updated: false, changelog: ['Faster brushes', 'New stickers'], force: false, has_update: true, version: '1.2.0' };
const FORCED = { ...OPTIONAL, force: true };
const NONE = { announcement_updated: false, force: false, has_update: false };
const INCOMPLETE = '更新信息不完整，请联网重试';
// The case as the back end names it: the page words it itself, whatever the message's language.
const INCOMPLETE_BODY = { ...errorBody('000002', INCOMPLETE), reason: 'update_info_incomplete' };
const INCOMPLETE_EN = 'Update metadata is incomplete. Please retry while online.';

function boot(replies: Record<string, Reply | Reply[]> = {}, hash = '') {
  window.history.replaceState(null, '', `/${hash}`);
  const stub = installBridge({
    load_config_command: { ok: { config_version: 1 } },
    save_config_command: { ok: { config_version: 1 } },
    check_update: { ok: NONE },
    start_update: { ok: { success: true } },
    get_settings: { ok: { version: 'v0.1.0' } },
    ...replies,
  });
  render(<App />);
  return stub;
}

const optionalDialog = () => screen.queryByTestId('update-dialog');
const forceModal = () => screen.queryByTestId('force-modal');
const checked = async (stub: ReturnType<typeof installBridge>, times = 1) => {
  await waitFor(() => expect(stub.requests('check_update')).toHaveLength(times));
  await act(async () => {});
};

describe('App boot', () => {
  beforeEach(() => useLanguage('en-US'));

  it('shows the loading screen, then routes to the main page and checks once', async () => {
    const stub = boot();
    expect(screen.getByRole('status')).toHaveTextContent('Preparing your workspace...');
    expect(await screen.findByText('Workspace upgrading soon')).toBeInTheDocument();
    expect(window.location.hash).toBe('#/main');
    await checked(stub);
    expect(stub.requests('load_config_command')).toEqual([{}]);
    expect(stub.listenerCount('update-progress')).toBe(1);
    expect(stub.listenerCount('post-update-changelog')).toBe(1);
  });

  it('boots to the main page without a bridge', async () => {
    window.history.replaceState(null, '', '/');
    render(<App />);
    expect(await screen.findByText('Workspace upgrading soon')).toBeInTheDocument();
  });

  it('shows nothing on an unknown route, not even a wanted dialog', async () => {
    const stub = boot({ check_update: { ok: FORCED } }, '#/elsewhere');
    await checked(stub);
    expect(screen.queryByText('Workspace upgrading soon')).toBeNull();
    expect(forceModal()).toBeNull();
    expect(document.querySelector('#root, body')!.textContent).toBe('');
  });
});

describe('update dialogs', () => {
  beforeEach(() => useLanguage('en-US'));

  it.each<[string, object, string | undefined, 'optional' | 'force' | 'none']>([
    ['an optional update', OPTIONAL, undefined, 'optional'],
    ['a forced update', FORCED, undefined, 'force'],
    ['a skipped optional version', OPTIONAL, '1.2.0', 'none'],
    ['a skipped but forced version', FORCED, '1.2.0', 'force'],
    ['an answer without force', { ...OPTIONAL, force: undefined }, undefined, 'none'],
    ['an optional update without version', { ...OPTIONAL, version: '' }, '', 'optional'],
    ['no update', NONE, undefined, 'none'],
  ])('the start-up check opens the right dialog for %s', async (_name, data, dismissed, expected) => {
    const config = { config_version: 1, ...(dismissed === undefined ? {} : { dismissed_version: dismissed }) };
    const stub = boot({ check_update: { ok: data }, load_config_command: { ok: config } });
    await checked(stub);
    expect(optionalDialog() !== null).toBe(expected === 'optional');
    expect(forceModal() !== null).toBe(expected === 'force');
  });

  it.each([
    ['1.2.0', 'v1.2.0'],
    ['', undefined],
  ])('labels the version %j as %s, never with one made up, and lists the notes', async (version, label) => {
    const stub = boot({ check_update: { ok: { ...OPTIONAL, version, changelog: [] } } });
    await checked(stub);
    const dialog = optionalDialog()!;
    expect(dialog.querySelector('.optional-update__version')?.textContent).toBe(label);
    expect(within(dialog).getByText('No release notes')).toBeInTheDocument();
  });

  it.each<[string, Reply, CheckOutcome]>([
    ['a new version opens the dialog', { ok: OPTIONAL }, 'dialog'],
    ['the skipped version is up to date', { ok: { ...OPTIONAL, version: '0.9.0' } }, "You're up to date"],
    ['a failing check says so', { error: errorBody('000002', '更新检查失败，请稍后再试') }, 'Update check failed. Please try again.'],
  ])('the manual check: %s', async (_name, reply, outcome) => {
    const stub = boot({ check_update: [{ ok: NONE }, reply], load_config_command: { ok: { config_version: 1, dismissed_version: '0.9.0' } } });
    await checked(stub);
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Check for updates' }));
    if (outcome === 'dialog') expect(await screen.findByTestId('update-dialog')).toBeInTheDocument();
    else expect(await screen.findByText(outcome)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Check for updates' })).not.toHaveAttribute('aria-disabled');
  });

  it.each<[string, object, string]>([
    ['an unknown status shows idle', { status: 'verifying', progress: 50 }, 'idle'],
    ['progress above 100 shows 100 %', { status: 'downloading', progress: 140 }, '100%'],
    ['progress below 0 shows 0 %', { status: 'downloading', progress: -5 }, '0%'],
    ['missing progress shows 0 %', { status: 'downloading' }, '0%'],
    ['installing shows the spinner', { status: 'installing', progress: 0 }, 'Installing...'],
    ['failed without text shows the fallback', { status: 'failed', progress: 0, error_message: '' }, 'Update failed. Please try again.'],
    ['failed shows the back end text as received', { status: 'failed', progress: 0, error_message: 'Download stream error: reset' }, 'Download stream error: reset'],
    ['a wrong-typed payload shows idle', { status: 7, progress: 'lots' }, 'idle'],
  ])('progress events: %s', async (_name, payload, shown) => {
    const stub = boot({ check_update: { ok: OPTIONAL } });
    await checked(stub);
    act(() => stub.emit('update-progress', payload));
    const dialog = optionalDialog()!;
    if (shown === 'idle') {
      expect(dialog).toHaveAttribute('data-status', 'idle');
      expect(within(dialog).getByRole('button', { name: 'Update now' })).not.toHaveAttribute('aria-disabled');
    } else {
      expect(within(dialog).getByText(shown)).toBeInTheDocument();
    }
  });

  it('words the fallback failure in the language of the moment', async () => {
    const stub = boot({ check_update: { ok: OPTIONAL } });
    await checked(stub);
    await act(() => i18n.changeLanguage('zh-CN'));
    await act(async () => {});
    act(() => stub.emit('update-progress', { status: 'failed', progress: 0 }));
    expect(within(optionalDialog()!).getByText('更新失败，请稍后重试')).toBeInTheDocument();
    expect(stub.listenerCount('update-progress')).toBe(1);
  });

  it('starts one update per press and disables the buttons while busy', async () => {
    const start = deferred();
    const stub = boot({ check_update: { ok: OPTIONAL }, start_update: { deferred: start } });
    await checked(stub);
    const dialog = within(optionalDialog()!);
    fireEvent.click(dialog.getByRole('button', { name: 'Update now' }));
    fireEvent.click(dialog.getByRole('button', { name: 'Update now' }));
    fireEvent.click(screen.getByTestId('update-backdrop'));
    expect(stub.requests('start_update')).toHaveLength(1);
    expect(dialog.getByText('0%')).toBeInTheDocument();
    expect(dialog.getByRole('button', { name: 'Skip this version' })).toHaveAttribute('aria-disabled', 'true');
    expect(optionalDialog()).not.toBeNull();
    act(() => stub.emit('update-progress', { status: 'downloading', progress: 42 }));
    expect(dialog.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '42');
    act(() => stub.emit('update-progress', { status: 'completed', progress: 100 }));
    expect(optionalDialog()).toHaveAttribute('data-status', 'completed');
    expect(dialog.queryByRole('progressbar')).toBeNull();
  });

  it.each<[string, object, unknown, string]>([
    ['optional, error body: its message in the error box', OPTIONAL, errorBody('000002', '下载更新失败'), '下载更新失败'],
    ['optional, incomplete: the page words the reason', OPTIONAL, INCOMPLETE_BODY, INCOMPLETE_EN],
    ['forced, the old phrase without a reason: the normal dialog', FORCED, errorBody('000002', INCOMPLETE), 'Update now'],
    ['optional, plain failure: the update failure text', OPTIONAL, 'start_update refused', 'Update failed. Please try again.'],
    ['forced, other error body: the normal dialog again', FORCED, errorBody('101003', '当前已是最新版本'), 'Update now'],
  ])('a failed start: %s', async (_name, data, error, shown) => {
    const stub = boot({ check_update: { ok: data }, start_update: { error } });
    await checked(stub);
    fireEvent.click(screen.getByRole('button', { name: 'Update now' }));
    const layer = (optionalDialog() ?? forceModal())!;
    await waitFor(() => expect(layer).toHaveAttribute('data-status', 'failed'));
    expect(within(layer).getByText(shown)).toBeInTheDocument();
    if (data === OPTIONAL) expect(screen.getByRole('button', { name: 'Retry' })).not.toHaveAttribute('aria-disabled');
    else expect(screen.getByRole('button', { name: 'Update now' })).not.toHaveAttribute('aria-disabled');
  });

  it('a forced update with incomplete information shows the error variant and retries', async () => {
    const stub = boot({ check_update: { ok: FORCED }, start_update: [{ error: INCOMPLETE_BODY }, { never: true }] });
    await checked(stub);
    fireEvent.click(within(forceModal()!).getByRole('button', { name: 'Update now' }));
    const variant = await screen.findByTestId('force-error-modal');
    expect(within(variant).getByText(INCOMPLETE_EN)).toBeInTheDocument();
    expect(within(variant).queryByText(INCOMPLETE)).toBeNull();
    expect(within(variant).getByText('ERR_SHA256_HASH_MISSING')).toBeInTheDocument();
    fireEvent.click(within(variant).getByRole('button', { name: 'Retry' }));
    expect(screen.queryByTestId('force-error-modal')).toBeNull();
    expect(within(forceModal()!).getByRole('button', { name: 'Update now' })).toHaveAttribute('aria-disabled', 'true');
    expect(stub.requests('start_update')).toHaveLength(2);
  });

  it.each<[string, object, string | null]>([
    ['with the reason: the error variant in the page words', { status: 'failed', progress: 0, error_message: INCOMPLETE, error_reason: 'update_info_incomplete' }, INCOMPLETE_EN],
    ['an unknown reason: the normal dialog', { status: 'failed', progress: 0, error_message: 'x', error_reason: 'newer_case' }, null],
    ['the old phrase alone: the normal dialog', { status: 'failed', progress: 0, error_message: INCOMPLETE }, null],
  ])('a forced update failing by event %s', async (_name, payload, shown) => {
    const stub = boot({ check_update: { ok: FORCED } });
    await checked(stub);
    act(() => stub.emit('update-progress', payload));
    if (shown === null) {
      expect(screen.queryByTestId('force-error-modal')).toBeNull();
      expect(forceModal()).toHaveAttribute('data-status', 'failed');
    } else {
      expect(within(screen.getByTestId('force-error-modal')).getByText(shown)).toBeInTheDocument();
    }
  });

  it('skipping saves the version, closes, and keeps it from being offered again', async () => {
    const stub = boot({ check_update: { ok: OPTIONAL } });
    await checked(stub);
    fireEvent.click(screen.getByRole('button', { name: 'Skip this version' }));
    expect(optionalDialog()).toBeNull();
    await waitFor(() => expect(stub.requests('save_config_command')).toEqual([{ dismissed_version: '1.2.0' }]));
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Check for updates' }));
    expect(await screen.findByText("You're up to date")).toBeInTheDocument();
    expect(optionalDialog()).toBeNull();
  });

  it('a failed skip still closes, and the version comes back at the next check', async () => {
    const stub = boot({ check_update: { ok: OPTIONAL }, save_config_command: { error: errorBody('000002') } });
    await checked(stub);
    fireEvent.click(screen.getByTestId('update-backdrop'));
    expect(optionalDialog()).toBeNull();
    await waitFor(() => expect(stub.requests('save_config_command')).toHaveLength(1));
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Check for updates' }));
    expect(await screen.findByTestId('update-dialog')).toBeInTheDocument();
  });

  it('shows the notes after an update with cycling icons and retires them on close', async () => {
    const stub = boot();
    await checked(stub);
    const notes = ['one', 'two', 'three', 'four', 'five', 'six', 'seven'];
    act(() => stub.emit('post-update-changelog', { ...NONE, version: '0.2.0', changelog: notes }));
    const modal = within(screen.getByTestId('post-update-modal'));
    expect(modal.getByText('Version 0.2.0')).toBeInTheDocument();
    const icons = notes.map((note) => modal.getByText(note).closest('li')!.querySelector('[data-icon]')!.getAttribute('data-icon'));
    expect(icons).toEqual(['speed', 'psychology', 'laptop_mac', 'reorder', 'check_circle', 'speed', 'psychology']);
    fireEvent.click(modal.getByRole('button', { name: 'Got it' }));
    expect(screen.queryByTestId('post-update-modal')).toBeNull();
    await waitFor(() => expect(stub.requests('save_config_command')).toEqual([{ clear_post_update_changelog: true }]));
  });

  it('closes the notes from the backdrop even when retiring them fails', async () => {
    const stub = boot({ save_config_command: { error: 'refused' } });
    await checked(stub);
    act(() => stub.emit('post-update-changelog', { changelog: 'not a list' }));
    expect(within(screen.getByTestId('post-update-modal')).getByText('No release notes')).toBeInTheDocument();
    expect(screen.queryByText(/^Version/)).toBeNull();
    fireEvent.click(screen.getByTestId('post-update-backdrop'));
    expect(screen.queryByTestId('post-update-modal')).toBeNull();
  });
});

type CheckOutcome = 'dialog' | string;
