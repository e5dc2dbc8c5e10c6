// Generated from the back end's declarations (src/commands/catalogue.hpp, src/ipc/records.hpp,
// src/error/codes.hpp) by `cmake --build --preset default --target refresh_contract`. Do not
// edit: the back end's contract test fails while this copy differs from what it makes.
import { opt, req } from './schema';

export const PingRequestSchema = {
  message: opt('string'),
} as const;

export const PingDataSchema = {
  timestamp: req('integer'),
} as const;

export const LoadConfigRequestSchema = {} as const;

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

export const SaveConfigRequestSchema = {
  clear_post_update_changelog: opt('boolean'),
  dismissed_version: opt('string'),
  locale: opt('string'),
  save_path: opt('string'),
} as const;

export const GetSettingsRequestSchema = {} as const;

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

export const SelectFolderRequestSchema = {} as const;

export const SelectFolderDataSchema = {
  selected_path: opt('string'),
} as const;

export const UpdateSavePathRequestSchema = {
  save_path: req('string'),
} as const;

export const UpdateSavePathDataSchema = {
  save_path: req('string'),
} as const;

export const OpenExternalLinkRequestSchema = {
  url: req('string'),
} as const;

export const OpenExternalLinkDataSchema = {
  opened: req('boolean'),
} as const;

export const CheckUpdateRequestSchema = {} as const;

export const CheckUpdateDataSchema = {
  announcement_updated: req('boolean'),
  changelog: opt('strings'),
  download_url: opt('string'),
  file_hash: opt('string'),
  force: req('boolean'),
  has_update: req('boolean'),
  version: opt('string'),
} as const;

export const StartUpdateRequestSchema = {} as const;

export const StartUpdateDataSchema = {
  success: req('boolean'),
} as const;

export const AnnouncementChangedEventSchema = {
  announcement: req(AnnouncementDataSchema),
} as const;

export const UpdateProgressEventSchema = {
  error_message: opt('string'),
  error_reason: opt('string'),
  progress: req('integer'),
  status: req('string'),
} as const;

/** Every command that answers an envelope, with its request and data records. */
export const COMMANDS = {
  ping: { request: PingRequestSchema, data: PingDataSchema },
  load_config_command: { request: LoadConfigRequestSchema, data: ConfigDataSchema },
  save_config_command: { request: SaveConfigRequestSchema, data: ConfigDataSchema },
  get_settings: { request: GetSettingsRequestSchema, data: SettingsDataSchema },
  select_folder: { request: SelectFolderRequestSchema, data: SelectFolderDataSchema },
  update_save_path: { request: UpdateSavePathRequestSchema, data: UpdateSavePathDataSchema },
  open_external_link: { request: OpenExternalLinkRequestSchema, data: OpenExternalLinkDataSchema },
  check_update: { request: CheckUpdateRequestSchema, data: CheckUpdateDataSchema },
  start_update: { request: StartUpdateRequestSchema, data: StartUpdateDataSchema },
} as const;

/** Commands outside the envelope, with their one string argument; they answer a plain string. */
export const PLAIN_COMMANDS = {
  greet: 'name',
} as const;

/** Every event the back end sends, with its payload record. */
export const EVENTS = {
  'update-checked': CheckUpdateDataSchema,
  'announcement-changed': AnnouncementChangedEventSchema,
  'post-update-changelog': CheckUpdateDataSchema,
  'update-progress': UpdateProgressEventSchema,
} as const;

/** Every record above, by name. */
export const RECORDS = {
  PingRequest: PingRequestSchema,
  PingData: PingDataSchema,
  LoadConfigRequest: LoadConfigRequestSchema,
  ConfigData: ConfigDataSchema,
  SaveConfigRequest: SaveConfigRequestSchema,
  GetSettingsRequest: GetSettingsRequestSchema,
  AnnouncementData: AnnouncementDataSchema,
  SettingsData: SettingsDataSchema,
  SelectFolderRequest: SelectFolderRequestSchema,
  SelectFolderData: SelectFolderDataSchema,
  UpdateSavePathRequest: UpdateSavePathRequestSchema,
  UpdateSavePathData: UpdateSavePathDataSchema,
  OpenExternalLinkRequest: OpenExternalLinkRequestSchema,
  OpenExternalLinkData: OpenExternalLinkDataSchema,
  CheckUpdateRequest: CheckUpdateRequestSchema,
  CheckUpdateData: CheckUpdateDataSchema,
  StartUpdateRequest: StartUpdateRequestSchema,
  StartUpdateData: StartUpdateDataSchema,
  AnnouncementChangedEvent: AnnouncementChangedEventSchema,
  UpdateProgressEvent: UpdateProgressEventSchema,
} as const;

/** The page's text key of each error code that has one. */
export const ERROR_TEXT_KEYS = {
  '000002': 'errors.common.internal',
  '000003': 'errors.common.command_not_found',
  '000004': 'errors.common.serialization_failed',
  '000005': 'errors.common.deserialization_failed',
  '006001': 'errors.common.rate_limit',
  '101001': 'errors.common.invalid_request',
  '101002': 'errors.common.missing_parameter',
  '101003': 'errors.common.invalid_parameter',
  '103001': 'errors.common.command_timeout',
  '103002': 'errors.common.command_cancelled',
} as const;

/** Every word a failure's `reason` may be (an error body's, an "update-progress" event's
 * `error_reason`): the cases the page tells apart, wording them itself. */
export const FAILURE_REASONS = [
  'update_info_incomplete',
] as const;
export type FailureReason = (typeof FAILURE_REASONS)[number];
