import { useEffect, useEffectEvent } from 'react';

// WebKitGTK 2.50 has requestIdleCallback only behind a flag.
const hasIdleCallback = typeof window !== 'undefined' && 'requestIdleCallback' in window;

/** Runs the task once the page is idle after `ready` turns true (a short timer where idle callbacks are missing). */
export function useWhenIdle(ready: boolean, task: () => void) {
  const runTask = useEffectEvent(task);
  useEffect(() => {
    if (!ready) return;
    const run = () => runTask();
    if (hasIdleCallback) {
      const id = window.requestIdleCallback(run, { timeout: 2000 });
      return () => window.cancelIdleCallback(id);
    }
    const id = setTimeout(run, 200);
    return () => clearTimeout(id);
  }, [ready]);
}
