// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { toIpcFailure } from '../api/errors';
import { failureText, formatVersionLabel, isIncompleteUpdate, normalizeUpdateStatus, type UpdateFlowState } from './flow';

describe('update flow helpers', () => {
  it.each([
    ['1.2.0', 'v1.2.0'],
    ['v2.0.0', 'v2.0.0'],
    ['', undefined],
    [undefined, undefined],
  ])('formatVersionLabel(%j) is %s', (version, label) => {
    expect(formatVersionLabel(version)).toBe(label);
  });

  it.each([
    ['downloading', 'downloading'],
    ['installing', 'installing'],
    ['failed', 'failed'],
    ['completed', 'completed'],
    ['verifying', 'idle'],
    ['Downloading', 'idle'],
    [undefined, 'idle'],
    [3, 'idle'],
  ])('normalizeUpdateStatus(%j) is %s', (status, expected) => {
    expect(normalizeUpdateStatus(status)).toBe(expected);
  });

  const words = (key: string) => `<${key}>`;
  it.each<[string, UpdateFlowState, boolean, string]>([
    ['the reason, whatever the message', { status: 'failed', progress: 0, errorMessage: '更新信息不完整，请联网重试', reason: 'update_info_incomplete' }, true, '<update.force_error_subtitle>'],
    ['the old phrase alone is no reason', { status: 'failed', progress: 0, errorMessage: '更新信息不完整，请联网重试' }, false, '更新信息不完整，请联网重试'],
    ['another failure keeps its text', { status: 'failed', progress: 0, errorMessage: 'Failed to download update: reset' }, false, 'Failed to download update: reset'],
    ['no text: the fallback', { status: 'failed', progress: 0 }, false, '<update.failed>'],
    ['a reason without failure counts for nothing', { status: 'downloading', progress: 5, reason: 'update_info_incomplete' }, false, '<update.failed>'],
  ])('a failure: %s', (_name, flow, incomplete, text) => {
    expect(isIncompleteUpdate(flow)).toBe(incomplete);
    expect(failureText(flow, words)).toBe(text);
  });

  it.each([
    [{ code: '000002', message: 'm', reason: 'update_info_incomplete', requestId: 'r' }, 'update_info_incomplete'],
    [{ code: '000002', message: 'm', reason: 'newer_case', requestId: 'r' }, undefined],
    [{ code: '000002', message: 'm', reason: 7, requestId: 'r' }, undefined],
    [{ code: '000002', message: 'm', requestId: 'r' }, undefined],
  ])('an error body %j carries the reason %s', (body, reason) => {
    expect((toIpcFailure(body) as { reason?: string }).reason).toBe(reason);
  });
});
