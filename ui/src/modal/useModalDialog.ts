import { type RefObject, useEffect, useLayoutEffect, useRef } from 'react';
import { focusIsLost, focusToReturnTo, returnFocus } from './focus';
import { isOpenLayer, type ModalLayer, openLayer, refocusTopLayer } from './modalStack';

export interface ModalDialogOptions {
  order: number;
  /** Escape and the backdrop; absent for a dialog that cannot be closed. */
  onDismiss?: () => void;
  /** Gets focus on opening, and again whenever `focusKey` changes while focus is lost. */
  mainAction: RefObject<HTMLElement | null>;
  focusKey?: unknown;
}

/**
 * Shows a <dialog> modally for as long as it is mounted: the page behind is inert, focus
 * moves to the main action (to the dialog itself while that is disabled) and goes back
 * where it was when the dialog goes away.
 */
export function useModalDialog({ order, onDismiss, mainAction, focusKey }: ModalDialogOptions) {
  const dialogRef = useRef<HTMLDialogElement>(null);
  const onDismissRef = useRef(onDismiss);
  onDismissRef.current = onDismiss;

  const focusMainAction = () => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    const main = mainAction.current as HTMLButtonElement | null;
    (main && !main.disabled ? main : dialog).focus({ preventScroll: true });
  };
  const focusRef = useRef(focusMainAction);
  focusRef.current = focusMainAction;

  useLayoutEffect(() => {
    const dialog = dialogRef.current!;
    const returnTo = focusToReturnTo();
    const layer: ModalLayer = {
      order,
      dialog,
      onEscape: () => onDismissRef.current?.(),
      refocus: () => focusRef.current(),
    };
    // Escape is handled by the stack; an engine's own cancel is refused.
    const refuse = (event: Event) => event.preventDefault();
    // Nothing but its owner closes it: if the engine did, it comes straight back.
    const reopen = () => {
      if (dialog.open || !isOpenLayer(layer)) return;
      dialog.showModal();
      focusRef.current();
    };
    dialog.addEventListener('cancel', refuse);
    dialog.addEventListener('close', reopen);
    const close = openLayer(layer);
    focusRef.current();
    return () => {
      dialog.removeEventListener('cancel', refuse);
      dialog.removeEventListener('close', reopen);
      close();
      if (!returnFocus(returnTo)) refocusTopLayer();
    };
    // The order of a dialog never changes.
  }, []);

  // A pressed button turns disabled while the update runs, which drops focus to the page.
  useEffect(() => {
    const dialog = dialogRef.current;
    if (dialog && focusIsLost(dialog)) focusRef.current();
  }, [focusKey]);

  return dialogRef;
}
