import type { FailureReason, ReceivedCheckUpdate } from '../api/types';

export type UpdateStatus = 'idle' | 'downloading' | 'installing' | 'failed' | 'completed';

export interface UpdateFlowState {
  status: UpdateStatus;
  progress: number;
  errorMessage?: string;
  /** With "failed": the case, where the back end names one. */
  reason?: FailureReason;
}

/** What a manual check came to; the settings panel words it. */
export type CheckUpdateOutcome = { status: 'no_update' | 'update_available' | 'error' };

export const IDLE_FLOW: UpdateFlowState = { status: 'idle', progress: 0 };

/** A failed update whose information (digest, address, signature) turned out incomplete. */
export function isIncompleteUpdate(flow: UpdateFlowState): boolean {
  return flow.status === 'failed' && flow.reason === 'update_info_incomplete';
}

/** Why the update failed, as shown: the page's own text for a case it knows, else the back end's. */
export function failureText(flow: UpdateFlowState, t: (key: 'update.force_error_subtitle' | 'update.failed') => string): string {
  if (isIncompleteUpdate(flow)) return t('update.force_error_subtitle');
  return flow.errorMessage || t('update.failed');
}

const KNOWN: readonly UpdateStatus[] = ['downloading', 'installing', 'failed', 'completed'];

export function normalizeUpdateStatus(status: unknown): UpdateStatus {
  return KNOWN.includes(status as UpdateStatus) ? (status as UpdateStatus) : 'idle';
}

export function isBusy(flow: UpdateFlowState): boolean {
  return flow.status === 'downloading' || flow.status === 'installing';
}

/** The percentage as shown; the flow keeps the value as received. */
export function displayProgress(flow: UpdateFlowState): number {
  const value = Number.isFinite(flow.progress) ? flow.progress : 0;
  return Math.round(Math.min(100, Math.max(0, value)));
}

/** The version as shown, with its "v"; nothing when none is known (no version is made up). */
export function formatVersionLabel(version?: string | null): string | undefined {
  if (!version) return undefined;
  return version.startsWith('v') ? version : `v${version}`;
}

/** A forced update always asks; an optional one only when its version was not skipped. */
export function wantsUpdate(data: ReceivedCheckUpdate, dismissedVersion?: string): boolean {
  if (data.has_update !== true) return false;
  return data.force === true || !data.version || data.version !== dismissedVersion;
}
