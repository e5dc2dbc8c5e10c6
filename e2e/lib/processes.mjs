// Child processes of the suite. Every child gets its own process group (so a stop takes
// its helpers too) and carries a tag in its environment, so a sweep can find whatever it
// spawned in turn, even a process that re-executed itself or outlived its parent.
import { spawn } from 'node:child_process';
import { openSync, closeSync, readdirSync, readFileSync } from 'node:fs';
import { setTimeout as delay } from 'node:timers/promises';

export const TAG_VARIABLE = 'PASTELO_E2E_TAG';

export class Child {
  constructor(name, proc, logPath) {
    this.name = name;
    this.proc = proc;
    this.pid = proc.pid;
    this.logPath = logPath;
    this.exitCode = undefined;
    this.signal = undefined;
    this.exited = new Promise((resolve) => {
      proc.on('exit', (code, signal) => {
        this.exitCode = code;
        this.signal = signal;
        resolve({ code, signal });
      });
      proc.on('error', (error) => {
        this.spawnError = error;
        this.exitCode = -1;
        resolve({ code: -1, signal: null, error });
      });
    });
  }

  get running() {
    return this.exitCode === undefined;
  }

  /** Sends `signal` to the child's process group, then SIGKILL if it has not ended in time. */
  async stop({ signal = 'SIGTERM', grace = 5000 } = {}) {
    if (!this.running) return;
    try {
      process.kill(-this.pid, signal);
    } catch {
      // already gone
    }
    const ended = await Promise.race([this.exited.then(() => true), delay(grace).then(() => false)]);
    if (!ended) {
      try {
        process.kill(-this.pid, 'SIGKILL');
      } catch {
        // already gone
      }
      await this.exited;
    }
  }
}

/**
 * Starts `command` with `args`; standard output and error go to `logPath` unless
 * `stdio` is given. `tag` is written into the environment under TAG_VARIABLE.
 */
export function start(name, command, args, { env, cwd, logPath, tag, stdio } = {}) {
  const fullEnv = { ...(env ?? process.env) };
  if (tag) fullEnv[TAG_VARIABLE] = tag;
  let fd;
  if (!stdio) {
    fd = openSync(logPath ?? '/dev/null', 'a');
    stdio = ['ignore', fd, fd];
  }
  const proc = spawn(command, args, { env: fullEnv, cwd, stdio, detached: true });
  if (fd !== undefined) closeSync(fd);
  return new Child(name, proc, logPath);
}

/** Process ids (other than ours) whose environment carries TAG_VARIABLE=tag. */
export function taggedPids(tag) {
  const needle = Buffer.from(`${TAG_VARIABLE}=${tag}\0`);
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const pid = Number(entry);
    if (pid === process.pid) continue;
    try {
      const environ = readFileSync(`/proc/${pid}/environ`);
      if (environ.includes(needle)) found.push(pid);
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

/** Ends every process carrying the tag: SIGTERM, then SIGKILL for whatever remains. */
export async function sweep(tag, grace = 3000) {
  let pids = taggedPids(tag);
  if (pids.length === 0) return [];
  const swept = [...pids];
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // gone
    }
  }
  const deadline = Date.now() + grace;
  while (Date.now() < deadline) {
    pids = taggedPids(tag).filter(isAlive);
    if (pids.length === 0) return swept;
    await delay(100);
  }
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone
    }
  }
  return swept;
}

function isAlive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // A zombie has been ended; only its parent's wait is missing.
    return !/\) Z /.test(stat);
  } catch {
    return false;
  }
}
