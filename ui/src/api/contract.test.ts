// @vitest-environment node
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { normalizeUpdateStatus } from '../update/flow';
import { failureReason } from './errors';
import { type RecordSchema, validate } from './schema';
import * as types from './types';

// Samples that the back end's tests write: one per answer, error body, record and event.
// File names: <command|event|error|Record>.<case>.json.
const FIXTURES = new URL('../../../tests/fixtures/contract/', import.meta.url).pathname;

// What each sample is checked against: the types made from the back end's declarations.
const COMMAND_DATA: Record<string, RecordSchema> = Object.fromEntries(
  Object.entries(types.COMMANDS).map(([name, command]) => [name, command.data]),
);
const EVENTS: Record<string, RecordSchema> = types.EVENTS;
const RECORDS: Record<string, RecordSchema> = { ...types.RECORDS, IpcError: types.IpcErrorBodySchema };

const CODE = /^\d{6}$/;

/** The problems of one sample against the page's types; empty when it matches. */
export function checkSample(fileName: string, value: unknown): string[] {
  const name = fileName.split('.')[0]!;
  // Plain commands answer a plain string; the bridge's own refusals are plain strings too.
  if (name in types.PLAIN_COMMANDS || name === 'refusal') {
    return typeof value === 'string' ? [] : ['expected a plain string'];
  }
  if (name === 'update-progress') {
    const problems = validate(types.UpdateProgressEventSchema, value);
    const status = (value as { status?: unknown }).status;
    if (problems.length === 0 && normalizeUpdateStatus(status) === 'idle') problems.push(`$.status: unknown word ${JSON.stringify(status)}`);
    return [...problems, ...checkReason('error_reason', value)];
  }
  if (name === 'error') return checkErrorBody(value);
  if (name in EVENTS) return validate(EVENTS[name]!, value);
  if (name in RECORDS) return validate(RECORDS[name]!, value);
  if (name in COMMAND_DATA) {
    const code = (value as { code?: unknown } | null)?.code;
    if (code !== types.SUCCESS_CODE) return checkErrorBody(value);
    const problems = validate(types.successEnvelopeSchema(COMMAND_DATA[name]!), value);
    if ('err' in (value as object)) problems.push('$.err: present in a successful answer');
    return problems;
  }
  return [`no page type is known for "${name}"`];
}

function checkErrorBody(value: unknown): string[] {
  const problems = validate(types.IpcErrorBodySchema, value);
  const code = (value as { code?: unknown } | null)?.code;
  if (problems.length === 0 && (typeof code !== 'string' || !CODE.test(code) || code === types.SUCCESS_CODE)) {
    problems.push(`$.code: ${JSON.stringify(code)} is not a six-digit failure code`);
  }
  return [...problems, ...checkReason('reason', value)];
}

/** A reason, where one is sent, is a word the page knows. */
function checkReason(key: string, value: unknown): string[] {
  const reason = (value as Record<string, unknown> | null)?.[key];
  if (reason === undefined || failureReason(reason)) return [];
  return [`$.${key}: unknown reason ${JSON.stringify(reason)}`];
}

const samples = existsSync(FIXTURES) ? readdirSync(FIXTURES).filter((f) => f.endsWith('.json')).sort() : [];

describe('contract samples from the back end', () => {
  it.each(samples.map((file) => [file]))('%s matches the page types', (file) => {
    const value: unknown = JSON.parse(readFileSync(join(FIXTURES, file), 'utf8'));
    expect(checkSample(file, value)).toEqual([]);
  });

  it('the checker refuses a renamed, retyped, missing or reordered key', () => {
    const good = { code: '000001', data: { save_path: '/a', version: 'v0.1.0' }, message: '操作成功', requestId: 'get-settings-1' };
    expect(checkSample('get_settings.success.json', good)).toEqual([]);
    const cases: [string, unknown][] = [
      ['renamed', { ...good, data: { savePath: '/a', version: 'v0.1.0' } }],
      ['retyped', { ...good, data: { save_path: '/a', version: 1 } }],
      ['missing', { ...good, data: { save_path: '/a' } }],
      ['null', { ...good, data: { save_path: null, version: 'v0.1.0' } }],
      ['reordered', { ...good, data: { version: 'v0.1.0', save_path: '/a' } }],
    ];
    for (const [name, value] of cases) expect(checkSample('get_settings.success.json', value), name).not.toEqual([]);
    expect(checkSample('update-progress.failed.json', { progress: '0', status: 'failed' })).not.toEqual([]);
    expect(checkSample('error.000002.json', { code: '000002', message: 'x', requestId: 'r' })).toEqual([]);
    expect(checkSample('error.bad.json', { code: 2, message: 'x', requestId: 'r' })).not.toEqual([]);
    expect(checkSample('update-progress.verifying.json', { progress: 0, status: 'verifying' })).not.toEqual([]);
    expect(checkSample('update-progress.failed.json', { error_reason: 'mystery', progress: 0, status: 'failed' })).not.toEqual([]);
    expect(checkSample('error.000002.json', { code: '000002', message: 'x', reason: 'mystery', requestId: 'r' })).not.toEqual([]);
    expect(checkSample('mystery.sample.json', {})).not.toEqual([]);
  });
});
