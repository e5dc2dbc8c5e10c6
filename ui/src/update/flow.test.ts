// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { formatVersionLabel, normalizeUpdateStatus } from './flow';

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
});
