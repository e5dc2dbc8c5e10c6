import { type RefObject, useEffect } from 'react';

/** Quarter turns, once around per second: each step costs the web view a full rendering update. */
const STEPS_PER_TURN = 4;
const TURN_MS = 1000;

/**
 * Turns an element in steps from a timer, not a CSS animation: without GPU compositing
 * (WebKitGTK's fallback) every frame of a smooth spin is painted in software, some 16 %
 * of a core, and even a stepped CSS animation ticks its timeline every frame. Four
 * steps a second cost about 2 %. Nothing runs while the page is hidden, nor at all for
 * someone who asked for reduced motion (GTK's "enable animations" off).
 */
export function useSteppedSpin(ref: RefObject<HTMLElement | null>) {
  useEffect(() => {
    const element = ref.current;
    if (!element || window.matchMedia?.('(prefers-reduced-motion: reduce)').matches) return;
    let step = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const schedule = () => {
      clearTimeout(timer);
      if (!document.hidden) timer = setTimeout(turn, TURN_MS / STEPS_PER_TURN);
    };
    const turn = () => {
      step = (step + 1) % STEPS_PER_TURN;
      element.style.transform = `rotate(${(360 / STEPS_PER_TURN) * step}deg)`;
      schedule();
    };
    schedule();
    document.addEventListener('visibilitychange', schedule);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('visibilitychange', schedule);
    };
  }, [ref]);
}
