import { type Infer, type Lenient, opt, req, type RecordSchema, type Sendable } from './schema';
import {
  type AnnouncementChangedEventSchema,
  type AnnouncementDataSchema,
  type CheckUpdateDataSchema,
  COMMANDS,
  type ConfigDataSchema,
  type OpenExternalLinkDataSchema,
  type PingDataSchema,
  type PingRequestSchema,
  type SelectFolderDataSchema,
  type SettingsDataSchema,
  type StartUpdateDataSchema,
  type UpdateProgressEventSchema,
  type UpdateSavePathDataSchema,
} from './wire';

// Records exchanged with the back end, keys and order exactly as it writes them: made from
// its declarations into ./wire.ts.
export * from './wire';

export const SUCCESS_CODE = '000001';

export const IpcErrorBodySchema = {
  code: req('string'),
  err: opt('string'),
  message: req('string'),
  reason: opt('string'),
  requestId: req('string'),
} as const;

export function successEnvelopeSchema<S extends RecordSchema>(data: S) {
  return {
    code: req('string'),
    data: req(data),
    err: opt('string'),
    message: req('string'),
    requestId: req('string'),
  } as const;
}

export type CommandName = keyof typeof COMMANDS;
/** What a command's `request` argument may hold (an optional field may be null). */
export type RequestOf<N extends CommandName> = Sendable<(typeof COMMANDS)[N]['request']>;
/** A command's data record as the page reads it (see `pick`). */
export type DataOf<N extends CommandName> = Lenient<(typeof COMMANDS)[N]['data']>;

export type PingRequest = Infer<typeof PingRequestSchema>;
// The language change sends the stored folder as loaded, which may be absent (null).
export type SaveConfigRequest = RequestOf<'save_config_command'>;
export type UpdateSavePathRequest = RequestOf<'update_save_path'>;
export type OpenExternalLinkRequest = RequestOf<'open_external_link'>;
export type EmptyRequest = Record<string, never>;

export type PingData = Infer<typeof PingDataSchema>;
export type ConfigData = Infer<typeof ConfigDataSchema>;
export type AnnouncementData = Infer<typeof AnnouncementDataSchema>;
export type SettingsData = Infer<typeof SettingsDataSchema>;
export type CheckUpdateData = Infer<typeof CheckUpdateDataSchema>;
export type StartUpdateData = Infer<typeof StartUpdateDataSchema>;
export type SelectFolderData = Infer<typeof SelectFolderDataSchema>;
export type UpdateSavePathData = Infer<typeof UpdateSavePathDataSchema>;
export type OpenExternalLinkData = Infer<typeof OpenExternalLinkDataSchema>;
export type UpdateProgressEvent = Infer<typeof UpdateProgressEventSchema>;
export type AnnouncementChangedEvent = Infer<typeof AnnouncementChangedEventSchema>;
export type IpcErrorBody = Infer<typeof IpcErrorBodySchema>;

/** The success envelope with its data as the page reads it (see `pick`). */
export interface CommandReply<D> {
  code: string;
  message: string;
  requestId: string;
  data: D;
  err?: string;
}

export type ReceivedConfig = Lenient<typeof ConfigDataSchema>;
export type ReceivedSettings = Lenient<typeof SettingsDataSchema>;
export type ReceivedAnnouncement = Lenient<typeof AnnouncementDataSchema>;
export type ReceivedCheckUpdate = Lenient<typeof CheckUpdateDataSchema>;
export type ReceivedSelectFolder = Lenient<typeof SelectFolderDataSchema>;
export type ReceivedSavePath = Lenient<typeof UpdateSavePathDataSchema>;
export type ReceivedUpdateProgress = Lenient<typeof UpdateProgressEventSchema>;
/** "post-update-changelog" carries a `CheckUpdateData` record. */
export type ReceivedChangelog = ReceivedCheckUpdate;

/** The bridge the native shell defines before any page script runs. */
export interface PasteloBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (payload: unknown) => void): Promise<() => void>;
}

declare global {
  interface Window {
    pasteloBridge?: PasteloBridge;
  }
}
