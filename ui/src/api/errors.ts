import type { ParseKeys } from 'i18next';
import { isRecord } from './schema';
import { ERROR_TEXT_KEYS, FAILURE_REASONS, type FailureReason } from './wire';

/** A reason word the page knows; an unknown one (a newer back end's) counts as none. */
export function failureReason(value: unknown): FailureReason | undefined {
  return FAILURE_REASONS.find((known) => known === value);
}

/** A key of the text catalogue. */
export type TextKey = ParseKeys<'translation'>;

/** A command that the back end answered with an error body. */
export class IpcException extends Error {
  readonly code: string;
  readonly requestId?: string;
  readonly originalError?: unknown;
  /** The case's word where the page words it itself (see FAILURE_REASONS); none otherwise. */
  readonly reason?: FailureReason;

  constructor(code: string, message: string, requestId?: string, originalError?: unknown, reason?: FailureReason) {
    super(message);
    this.name = 'IpcException';
    this.code = code;
    this.requestId = requestId;
    this.originalError = originalError;
    this.reason = reason;
  }
}

/** An error body has both a code and a message; anything else passes through unchanged. */
export function toIpcFailure(reason: unknown): unknown {
  if (!isRecord(reason) || !('code' in reason) || !('message' in reason)) return reason;
  const requestId = typeof reason.requestId === 'string' ? reason.requestId : undefined;
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  // A body with a non-text message still counts as a body; its text is never shown raw.
  return new IpcException(text(reason.code), text(reason.message), requestId, reason.err, failureReason(reason.reason));
}

export const UNKNOWN_ERROR_KEY: TextKey = 'errors.common.unknown';

/** Each code's text key, from the code's row in the back end's catalogue. */
export const errorCodeKeys: Readonly<Record<string, TextKey>> = ERROR_TEXT_KEYS;

export function errorKeyForCode(code?: string | null, fallback: TextKey = UNKNOWN_ERROR_KEY): TextKey {
  if (!code) return fallback;
  return Object.hasOwn(errorCodeKeys, code) ? errorCodeKeys[code]! : fallback;
}

/** The text key for a caught failure: by code for back-end errors, else the caller's own. */
export function failureKey(error: unknown, contextKey: TextKey): TextKey {
  return error instanceof IpcException ? errorKeyForCode(error.code) : contextKey;
}
