// Overlays blur what lies beneath them with a CSS filter on that content, not with
// backdrop-filter through themselves: the app's web view paints without GPU compositing,
// which backdrop-filter needs and a plain filter does not. Painted in software, a blur is
// the dearest thing on screen: it never animates, and it comes once an overlay's entry
// motion has ended, so that motion keeps its frames.
import { type CSSProperties, useLayoutEffect, useSyncExternalStore } from 'react';

/** Stacking order shared with MODAL_ORDER: the page lies under everything, the loading screen just above it. */
export const PAGE_ORDER = -2;
export const LOADING_ORDER = -1;

export interface BlurRequest {
  /** The overlay's place in the stack; everything below it is blurred. */
  order: number;
  radius: number;
}

/**
 * The filter for content at `order`: one blur per overlay above it, the lowest first, so
 * stacked overlays compound as their backdrops did.
 */
export function filterBelow(requests: readonly BlurRequest[], order: number): string | undefined {
  const above = requests.filter((request) => request.order > order).sort((a, b) => a.order - b.order);
  if (above.length === 0) return undefined;
  return above.map((request) => `blur(${request.radius}px)`).join(' ');
}

let requests: readonly BlurRequest[] = [];
const listeners = new Set<() => void>();

function publish(next: readonly BlurRequest[]) {
  requests = next;
  listeners.forEach((listener) => listener());
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const current = () => requests;

/**
 * Blurs everything below `order` by `radius` px while `active`, from `afterMs` after it
 * turned active (when the overlay has arrived) until it turns inactive (at once).
 */
export function useBlurBehind(active: boolean, order: number, radius: number, afterMs = 0) {
  // Before paint: the blur leaves in the same frame as the overlay starts to.
  useLayoutEffect(() => {
    if (!active) return;
    const request = { order, radius };
    const add = () => publish([...requests, request]);
    const timer = afterMs > 0 ? setTimeout(add, afterMs) : undefined;
    if (!timer) add();
    return () => {
      clearTimeout(timer);
      if (requests.includes(request)) publish(requests.filter((other) => other !== request));
    };
  }, [active, order, radius, afterMs]);
}

/**
 * The style for content lying at `order`: the blur the overlays above it ask for. `shown`
 * false spares content nobody sees the cost of a filter.
 */
export function useBlurFromAbove(order: number, shown = true): CSSProperties | undefined {
  const filter = filterBelow(useSyncExternalStore(subscribe, current), order);
  return shown && filter ? { filter } : undefined;
}
