/** Whether focus has left every control: it sits on the page itself or on a disabled control. */
export function focusIsLost(within: Element): boolean {
  const active = document.activeElement;
  if (!active || active === document.body || active === within || !within.contains(active)) return true;
  return (active as HTMLButtonElement).disabled === true;
}

let lastFocused: Element | null = null;
let tracking = false;
/** The user's last input was a key, not a pointer. */
let byKeyboard = false;

/**
 * Remembers the last control that had focus, and whether the user works by keyboard;
 * started at boot, before any layer's chunk loads.
 */
export function trackFocus() {
  if (tracking) return;
  tracking = true;
  document.addEventListener('focusin', (event) => {
    lastFocused = event.target instanceof Element ? event.target : null;
  });
  document.addEventListener('keydown', () => (byKeyboard = true), true);
  document.addEventListener('pointerdown', () => (byKeyboard = false), true);
}

/**
 * Moves focus for the user; says whether the element took it. When a key led here (Escape
 * closed a layer, Return started a change), the ring shows even where the engine shows none
 * for focus moved by a script (WebKit, after a pointer opened the layer). `scroll` brings
 * it into view, as Tab does.
 */
export function moveFocus(to: HTMLElement, { scroll = false } = {}): boolean {
  to.focus({ preventScroll: !scroll });
  if (document.activeElement !== to) return false;
  if (byKeyboard && !to.matches(':focus-visible')) {
    to.setAttribute('data-focus-ring', '');
    to.addEventListener('blur', () => to.removeAttribute('data-focus-ring'), { once: true });
  }
  return true;
}

/** Focuses the control that had focus before a layer opened; says whether it could. */
export function returnFocus(to: Element | null): boolean {
  if (!(to instanceof HTMLElement) || to === document.body || !to.isConnected) return false;
  // An inert control (under another modal layer) refuses focus.
  return moveFocus(to);
}

/**
 * The control focus should go back to when a layer closes: the focused one, or, when
 * focus has just dropped to the page (the control turned inert while the layer's chunk
 * loaded), the last one that had it.
 */
export function focusToReturnTo(): Element | null {
  const active = document.activeElement;
  return active && active !== document.body ? active : lastFocused;
}

const FOCUSABLE = 'button, [href], input, select, textarea, summary, [tabindex]';

/** The controls Tab reaches inside `container`, in document order. */
export function tabbables(container: Element): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) =>
      element.tabIndex >= 0 &&
      !(element as HTMLButtonElement).disabled &&
      !element.closest('[inert]') &&
      element.getClientRects().length > 0 &&
      getComputedStyle(element).visibility !== 'hidden',
  );
}

let home: HTMLElement | null = null;

/** The control that takes focus when nothing else can: the main page's gear. */
export function setHomeFocus(element: HTMLElement | null) {
  home = element;
}

/** Focuses the home control; says whether it could. */
export function focusHome(): boolean {
  return returnFocus(home);
}
