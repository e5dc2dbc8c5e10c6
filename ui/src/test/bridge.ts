import { vi } from 'vitest';
import type { PasteloBridge } from '../api/types';

export interface Deferred {
  promise: Promise<unknown>;
  resolve(data: unknown): void;
  reject(reason: unknown): void;
}

/** {ok} answers an envelope around the data, {error} rejects with the value as given. */
export type Reply = { ok: unknown } | { error: unknown } | { never: true } | { deferred: Deferred };

export function deferred(): Deferred {
  let resolve!: (v: unknown) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<unknown>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const envelope = (data: unknown) => ({ code: '000001', data, message: '操作成功', requestId: 'test-1' });

export const errorBody = (code: string, message = '内部错误，请重试', err?: string) => ({
  code,
  ...(err === undefined ? {} : { err }),
  message,
  requestId: `test-${code}`,
});

export type StubBridge = ReturnType<typeof installBridge>;

/**
 * Installs a recording bridge. A list of replies is used in turn, its last one repeating;
 * a command without a reply is refused with the shell's plain text.
 */
export function installBridge(replies: Record<string, Reply | Reply[]> = {}) {
  const queues = new Map(Object.entries(replies).map(([c, r]) => [c, Array.isArray(r) ? [...r] : [r]]));
  const calls: { command: string; request: Record<string, unknown> }[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();

  const bridge: PasteloBridge = {
    invoke: vi.fn(async (command: string, args: Record<string, unknown>) => {
      calls.push({ command, request: args.request as Record<string, unknown> });
      const queue = queues.get(command);
      const reply = queue && queue.length > 1 ? queue.shift() : queue?.[0];
      if (!reply) throw `Command ${command} not found`;
      if ('never' in reply) return new Promise(() => {});
      if ('deferred' in reply) return envelope(await reply.deferred.promise);
      if ('error' in reply) throw reply.error;
      return envelope(reply.ok);
    }),
    listen: vi.fn(async (event: string, callback: (payload: unknown) => void) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const entry = (payload: unknown) => callback(payload);
      set.add(entry);
      return () => set.delete(entry);
    }),
  };
  window.pasteloBridge = bridge;

  return {
    bridge,
    calls,
    requests: (command: string) => calls.filter((c) => c.command === command).map((c) => c.request),
    emit(event: string, payload: unknown) {
      for (const callback of [...(listeners.get(event) ?? [])]) callback(payload);
    },
    listenerCount: (event: string) => listeners.get(event)?.size ?? 0,
    setReply(command: string, reply: Reply | Reply[]) {
      queues.set(command, Array.isArray(reply) ? [...reply] : [reply]);
    },
  };
}
