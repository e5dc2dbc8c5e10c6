// Waiting for conditions: every wait in the suite polls a condition with a deadline.
import { setTimeout as delay } from 'node:timers/promises';

export class WaitTimeout extends Error {}

/**
 * Polls `probe` until it returns a truthy value (which is returned) or the deadline passes.
 * Errors thrown by the probe count as "not yet"; the last one is reported on time-out.
 */
export async function waitFor(probe, { timeout = 15000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  let lastValue;
  for (;;) {
    try {
      lastValue = await probe();
      if (lastValue) return lastValue;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() >= deadline) {
      const detail = lastError ? ` (last error: ${lastError.message ?? lastError})` : lastValue !== undefined ? ` (last value: ${JSON.stringify(lastValue)})` : '';
      throw new WaitTimeout(`timed out after ${timeout} ms waiting for ${what}${detail}`);
    }
    await delay(interval);
  }
}

/** Asserts that `probe` stays falsy for `period` ms (a negative check needs a window of time). */
export async function staysFalse(probe, { period = 1500, interval = 100, what = 'condition' } = {}) {
  const end = Date.now() + period;
  while (Date.now() < end) {
    const value = await probe();
    if (value) throw new Error(`${what} happened: ${JSON.stringify(value)}`);
    await delay(interval);
  }
}
