// The modal layers that are open, bottom to top. Escape and Tab go to the top one only, and
// <dialog>s keep to this order in the top layer whichever of them opened first.
import { focusHome, moveFocus, tabbables } from './focus';

/** Stacking order: higher lies above. */
export const MODAL_ORDER = {
  settingsPanel: 0,
  optionalUpdate: 1,
  forcedUpdate: 2,
  releaseNotes: 3,
} as const;

export interface ModalLayer {
  order: number;
  /** What Escape does; a layer that must stay simply ignores it. */
  onEscape: () => void;
  /** The layer's element: Tab goes round the controls inside it and never leaves it. */
  container: HTMLElement;
  /** A <dialog> to show modally while the layer is open. */
  dialog?: HTMLDialogElement;
  /** Puts focus on the layer's first control (its main action). */
  refocus: () => void;
}

const layers: ModalLayer[] = [];
/** The control inside each layer that last had focus. */
const lastInside = new WeakMap<ModalLayer, HTMLElement>();
/** A <dialog> is being shown or closed: the focus the engine moves meanwhile is not the user's. */
let engineMovesFocus = false;

function byEngine(show: () => void) {
  engineMovesFocus = true;
  try {
    show();
  } finally {
    engineMovesFocus = false;
  }
}

/**
 * Tab and Shift+Tab go round the top layer's controls. Browsers differ at the ends (Chromium
 * parks focus on the page between the last control and the first), so the layer moves it.
 */
function tabWithin(layer: ModalLayer, backwards: boolean) {
  const controls = tabbables(layer.container);
  if (controls.length === 0) return;
  const at = controls.indexOf(document.activeElement as HTMLElement);
  const next = at < 0 ? (backwards ? controls.length - 1 : 0) : (at + (backwards ? -1 : 1) + controls.length) % controls.length;
  moveFocus(controls[next]!, { scroll: true });
}

function onKeyDown(event: KeyboardEvent) {
  const top = layers.at(-1);
  if (!top || event.isComposing) return;
  if (event.key === 'Escape') {
    // Also keeps the engine's own close request away: Chromium closes a <dialog> on the
    // second Escape in a row even when its cancel event is refused.
    event.preventDefault();
    top.onEscape();
  } else if (event.key === 'Tab' && !event.altKey && !event.ctrlKey && !event.metaKey) {
    event.preventDefault();
    tabWithin(top, event.shiftKey);
  }
}

/**
 * Focus that lands on the top layer's own element (a press on its text or its backdrop) or
 * on the page goes back to the control inside that had it, so it stays visible and Return
 * still presses something.
 */
function onFocusIn(event: FocusEvent) {
  const top = layers.at(-1);
  if (!top || engineMovesFocus) return;
  const target = event.target;
  if (target instanceof HTMLElement && target !== top.container && top.container.contains(target)) {
    lastInside.set(top, target);
    return;
  }
  if (target === top.container || target === document.body) focusInside(top);
}

function focusInside(layer: ModalLayer) {
  const last = lastInside.get(layer);
  if (last && last.isConnected && tabbables(layer.container).includes(last)) moveFocus(last);
  else layer.refocus();
}

export function isTopLayer(layer: ModalLayer): boolean {
  return layers.at(-1) === layer;
}

export function isOpenLayer(layer: ModalLayer): boolean {
  return layers.includes(layer);
}

/**
 * Where focus goes when the control that had it went away and could not take it back: into
 * the layer on top, or, with none open, to the main page's gear. Says whether it found a place.
 */
export function restoreFocus(): boolean {
  const top = layers.at(-1);
  if (top) {
    focusInside(top);
    return true;
  }
  return focusHome();
}

/** Opens the layer in its place in the order; returns the function that closes it. */
export function openLayer(layer: ModalLayer): () => void {
  const index = layers.findIndex((other) => other.order > layer.order);
  const above = index < 0 ? [] : layers.slice(index);
  layers.splice(index < 0 ? layers.length : index, 0, layer);
  if (layers.length === 1) {
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('focusin', onFocusIn);
  }
  // Showing moved the new dialog to the top; the ones that belong above it go back up, and
  // focus goes back to where it was in the top one.
  byEngine(() => {
    if (layer.dialog && !layer.dialog.open) layer.dialog.showModal();
    for (const other of above) {
      if (!other.dialog?.open) continue;
      other.dialog.close();
      other.dialog.showModal();
    }
  });
  if (above.length > 0) focusInside(layers.at(-1)!);

  return () => {
    const at = layers.indexOf(layer);
    if (at < 0) return;
    layers.splice(at, 1);
    if (layers.length === 0) {
      document.removeEventListener('keydown', onKeyDown);
      document.removeEventListener('focusin', onFocusIn);
    }
    if (layer.dialog?.open) byEngine(() => layer.dialog!.close());
  };
}
