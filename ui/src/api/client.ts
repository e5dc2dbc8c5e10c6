import { BridgeUnavailableError, getBridge } from './bridge';
import { toIpcFailure } from './errors';
import { isRecord, pick, type RecordSchema, type Lenient } from './schema';
import {
  CheckUpdateDataSchema,
  COMMANDS,
  type CommandName,
  type CommandReply,
  type DataOf,
  type RequestOf,
  type SaveConfigRequest,
  UpdateProgressEventSchema,
  type ReceivedChangelog,
  type ReceivedUpdateProgress,
} from './types';

/** Calls a command; an error body becomes an `IpcException`, any other failure passes unchanged. */
export async function invokeCommand(command: string, args: Record<string, unknown>): Promise<unknown> {
  const bridge = getBridge();
  if (!bridge) throw new BridgeUnavailableError();
  try {
    return await bridge.invoke(command, args);
  } catch (reason) {
    throw toIpcFailure(reason);
  }
}

function asReply<S extends RecordSchema>(schema: S, raw: unknown): CommandReply<Lenient<S>> {
  const envelope = isRecord(raw) ? raw : {};
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  return {
    code: text(envelope.code),
    message: text(envelope.message),
    requestId: text(envelope.requestId),
    data: pick(schema, envelope.data),
    ...(typeof envelope.err === 'string' ? { err: envelope.err } : {}),
  };
}

/** Sends a command with its single `request` argument, typed from the command table. */
async function call<N extends CommandName>(command: N, request: RequestOf<N>): Promise<CommandReply<DataOf<N>>> {
  const data: (typeof COMMANDS)[N]['data'] = COMMANDS[command].data;
  return asReply(data, await invokeCommand(command, { request }));
}

export const getSettings = () => call('get_settings', {});
export const updateSavePath = (path: string) => call('update_save_path', { save_path: path });
export const selectFolder = () => call('select_folder', {});
export const openExternalLink = (url: string) => call('open_external_link', { url });
export const checkUpdate = () => call('check_update', {});
export const startUpdate = () => call('start_update', {});
export const loadConfig = (request: RequestOf<'load_config_command'> = {}) => call('load_config_command', request);
export const saveConfig = (request: SaveConfigRequest) => call('save_config_command', request);
export const saveDismissedVersion = (version: string) => saveConfig({ dismissed_version: version });
export const clearPostUpdateChangelog = () => saveConfig({ clear_post_update_changelog: true });

async function subscribe<T>(event: string, read: (payload: unknown) => T, callback: (payload: T) => void) {
  const bridge = getBridge();
  if (!bridge) throw new BridgeUnavailableError();
  const unlisten = await bridge.listen(event, (payload) => callback(read(payload)));
  return typeof unlisten === 'function' ? unlisten : () => {};
}

export const onUpdateProgress = (callback: (payload: ReceivedUpdateProgress) => void) =>
  subscribe('update-progress', (payload) => pick(UpdateProgressEventSchema, payload), callback);

export const onPostUpdateChangelog = (callback: (payload: ReceivedChangelog) => void) =>
  subscribe('post-update-changelog', (payload) => pick(CheckUpdateDataSchema, payload), callback);
