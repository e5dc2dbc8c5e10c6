// The modal layers that are open, bottom to top. Escape goes to the top one only, and
// <dialog>s keep to this order in the top layer whichever of them opened first.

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
  /** A <dialog> to show modally while the layer is open. */
  dialog?: HTMLDialogElement;
  /** Puts focus back into the layer after the top layer was reordered. */
  refocus?: () => void;
}

const layers: ModalLayer[] = [];

function onKeyDown(event: KeyboardEvent) {
  if (event.key !== 'Escape' || event.isComposing) return;
  const top = layers.at(-1);
  if (!top) return;
  // Also keeps the engine's own close request away: Chromium closes a <dialog> on the
  // second Escape in a row even when its cancel event is refused.
  event.preventDefault();
  top.onEscape();
}

export function isTopLayer(layer: ModalLayer): boolean {
  return layers.at(-1) === layer;
}

export function isOpenLayer(layer: ModalLayer): boolean {
  return layers.includes(layer);
}

/** After a layer closed and focus could not go back where it was, the layer now on top takes it. */
export function refocusTopLayer() {
  layers.at(-1)?.refocus?.();
}

/** Opens the layer in its place in the order; returns the function that closes it. */
export function openLayer(layer: ModalLayer): () => void {
  const index = layers.findIndex((other) => other.order > layer.order);
  const above = index < 0 ? [] : layers.slice(index);
  layers.splice(index < 0 ? layers.length : index, 0, layer);
  if (layers.length === 1) document.addEventListener('keydown', onKeyDown);
  if (layer.dialog && !layer.dialog.open) layer.dialog.showModal();
  // Showing moved the new dialog to the top; the ones that belong above it go back up.
  for (const other of above) {
    if (!other.dialog?.open) continue;
    other.dialog.close();
    other.dialog.showModal();
  }
  if (above.length > 0) layers.at(-1)?.refocus?.();

  return () => {
    const at = layers.indexOf(layer);
    if (at < 0) return;
    layers.splice(at, 1);
    if (layers.length === 0) document.removeEventListener('keydown', onKeyDown);
    if (layer.dialog?.open) layer.dialog.close();
  };
}
