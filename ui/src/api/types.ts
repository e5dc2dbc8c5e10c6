import { type Infer, type Lenient, opt, req, type RecordSchema } from './schema';

// Records exchanged with the back end, keys and order exactly as it writes them.

export const SUCCESS_CODE = '000001';

export const PingRequestSchema = { message: opt('string') } as const;
export const EmptyRequestSchema = {} as const;
export const SaveConfigRequestSchema = {
  clear_post_update_changelog: opt('boolean'),
  dismissed_version: opt('string'),
  locale: opt('string'),
  save_path: opt('string'),
} as const;
export const UpdateSavePathRequestSchema = { save_path: req('string') } as const;
export const OpenExternalLinkRequestSchema = { url: req('string') } as const;

export const PingDataSchema = { timestamp: req('integer') } as const;
export const ConfigDataSchema = {
  changelog_shown: opt('boolean'),
  config_version: req('integer'),
  dismissed_version: opt('string'),
  last_known_changelog: opt('strings'),
  last_known_force: opt('boolean'),
  last_known_version: opt('string'),
  last_update_check: opt('string'),
  locale: opt('string'),
  save_path: opt('string'),
} as const;
export const AnnouncementDataSchema = {
  detail: opt('string'),
  link_text: opt('string'),
  link_url: opt('string'),
  text: req('string'),
} as const;
export const SettingsDataSchema = {
  announcement: opt(AnnouncementDataSchema),
  save_path: opt('string'),
  version: req('string'),
} as const;
export const CheckUpdateDataSchema = {
  announcement_updated: req('boolean'),
  changelog: opt('strings'),
  download_url: opt('string'),
  file_hash: opt('string'),
  force: req('boolean'),
  has_update: req('boolean'),
  version: opt('string'),
} as const;
export const StartUpdateDataSchema = { success: req('boolean') } as const;
export const SelectFolderDataSchema = { selected_path: opt('string') } as const;
export const UpdateSavePathDataSchema = { save_path: req('string') } as const;
export const OpenExternalLinkDataSchema = { opened: req('boolean') } as const;

export const UpdateProgressEventSchema = {
  error_message: opt('string'),
  progress: req('integer'),
  status: req('string'),
} as const;
export const AnnouncementChangedEventSchema = { announcement: req(AnnouncementDataSchema) } as const;

export const IpcErrorBodySchema = {
  code: req('string'),
  err: opt('string'),
  message: req('string'),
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

export type PingRequest = Infer<typeof PingRequestSchema>;
export type SaveConfigRequest = Omit<Infer<typeof SaveConfigRequestSchema>, 'save_path'> & {
  // The language change sends the stored folder as loaded, which may be absent (null).
  save_path?: string | null;
};
export type UpdateSavePathRequest = Infer<typeof UpdateSavePathRequestSchema>;
export type OpenExternalLinkRequest = Infer<typeof OpenExternalLinkRequestSchema>;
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
