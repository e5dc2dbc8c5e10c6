/** Whether focus has left every control: it sits on the page itself or on a disabled control. */
export function focusIsLost(within: Element): boolean {
  const active = document.activeElement;
  if (!active || active === document.body || active === within || !within.contains(active)) return true;
  return (active as HTMLButtonElement).disabled === true;
}

/** Focuses the control that had focus before a layer opened; says whether it could. */
export function returnFocus(to: Element | null): boolean {
  if (!(to instanceof HTMLElement) || to === document.body || !to.isConnected) return false;
  // An inert control (under another modal layer) refuses focus.
  to.focus({ preventScroll: true });
  return document.activeElement === to;
}
