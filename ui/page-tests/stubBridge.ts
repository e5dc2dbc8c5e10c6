// A stand-in for the native shell's bridge, installed before any page script runs.
// Replies per command: {ok: data} answers an envelope, {error: value} rejects with the
// value as given, {never: true} never answers, {defer: true} waits for the test.

export type StubReply = { ok: unknown } | { error: unknown } | { never: true } | { defer: true };
export type StubReplies = Record<string, StubReply | StubReply[]>;

export interface StubCall {
  command: string;
  args: Record<string, unknown>;
}

export const DEFAULT_REPLIES: StubReplies = {
  load_config_command: { ok: { config_version: 1, save_path: '/home/mia/Pictures/Pastelo' } },
  save_config_command: { ok: { config_version: 1 } },
  get_settings: {
    ok: {
      announcement: {
        detail: 'New **crayon** brushes are on the way.\n\n- Softer edges\n- Brighter colours',
        link_text: 'Read more',
        link_url: 'https://pastelo.example/news',
        text: 'Spring drawing contest is open!',
      },
      save_path: '/home/mia/Pictures/Pastelo',
      version: 'v0.1.0',
    },
  },
  select_folder: { ok: { selected_path: '/home/mia/Drawings' } },
  update_save_path: { ok: { save_path: '/home/mia/Drawings' } },
  open_external_link: { ok: { opened: true } },
  check_update: { ok: { announcement_updated: false, force: false, has_update: false } },
  start_update: { ok: { success: true } },
};

/** Runs in the page (serialised by Playwright): keep it self-contained. */
export function installStubBridge(replies: StubReplies) {
  type Pending = { command: string; resolve: (v: unknown) => void; reject: (e: unknown) => void };
  const queues: Record<string, unknown[]> = {};
  const set = (command: string, reply: unknown) => {
    queues[command] = Array.isArray(reply) ? [...reply] : [reply];
  };
  for (const [command, reply] of Object.entries(replies)) set(command, reply);
  const calls: { command: string; args: unknown }[] = [];
  const listeners: Record<string, ((payload: unknown) => void)[]> = {};
  const pending: Pending[] = [];
  const envelope = (command: string, data: unknown) => ({
    code: '000001',
    data,
    message: '操作成功',
    requestId: `${command.replace(/_/g, '-')}-${Date.now()}`,
  });

  const stub = {
    calls,
    set,
    emit(event: string, payload: unknown) {
      for (const callback of [...(listeners[event] ?? [])]) callback(payload);
    },
    listenerCount: (event: string) => (listeners[event] ?? []).length,
    /** Settles the oldest deferred call of a command. */
    settle(command: string, outcome: { ok: unknown } | { error: unknown }) {
      const index = pending.findIndex((p) => p.command === command);
      if (index < 0) throw new Error(`no deferred ${command}`);
      const [call] = pending.splice(index, 1);
      if ('ok' in outcome) call!.resolve(envelope(command, outcome.ok));
      else call!.reject(outcome.error);
    },
  };
  (window as unknown as { __stub: typeof stub }).__stub = stub;

  window.pasteloBridge = {
    invoke(command, args) {
      calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
      const queue = queues[command];
      const reply = (queue && queue.length > 1 ? queue.shift() : queue?.[0]) as Record<string, unknown> | undefined;
      if (!reply) return Promise.reject(`Command ${command} not found`);
      if ('never' in reply) return new Promise(() => {});
      if ('defer' in reply) return new Promise((resolve, reject) => pending.push({ command, resolve, reject }));
      if ('error' in reply) return Promise.reject(reply.error);
      return Promise.resolve(envelope(command, reply.ok));
    },
    listen(event, callback) {
      (listeners[event] ??= []).push(callback);
      return Promise.resolve(() => {
        listeners[event] = (listeners[event] ?? []).filter((c) => c !== callback);
      });
    },
  };
}
