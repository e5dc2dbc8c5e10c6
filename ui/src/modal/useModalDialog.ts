import { type RefObject, useEffect, useEffectEvent, useLayoutEffect, useRef } from 'react';
import { focusIsLost, focusToReturnTo, moveFocus, returnFocus } from './focus';
import { isOpenLayer, type ModalLayer, openLayer, restoreFocus } from './modalStack';

export interface ModalDialogOptions {
  /** The dialog's place in the stack; it never changes while the dialog is mounted. */
  order: number;
  /** Escape and the backdrop; absent for a dialog that cannot be closed. */
  onDismiss?: () => void;
  /** Gets focus on opening, and again whenever `focusKey` changes while focus is lost. */
  mainAction: RefObject<HTMLElement | null>;
  focusKey?: string | boolean;
}

/**
 * Shows a <dialog> modally for as long as it is mounted: the page behind is inert, Tab goes
 * round the dialog's controls, focus moves to the main action and goes back where it was
 * when the dialog goes away (to the main page's gear when it was nowhere).
 */
export function useModalDialog({ order, onDismiss, mainAction, focusKey }: ModalDialogOptions) {
  const dialogRef = useRef<HTMLDialogElement>(null);

  const focusMainAction = useEffectEvent(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    moveFocus(mainAction.current ?? dialog);
  });
  const dismiss = useEffectEvent(() => onDismiss?.());
  const initialOrder = useRef(order);

  useLayoutEffect(() => {
    const dialog = dialogRef.current!;
    const returnTo = focusToReturnTo();
    const layer: ModalLayer = {
      order: initialOrder.current,
      dialog,
      container: dialog,
      onEscape: () => dismiss(),
      refocus: () => focusMainAction(),
    };
    // Escape is handled by the stack; an engine's own cancel is refused.
    const refuse = (event: Event) => event.preventDefault();
    // Nothing but its owner closes it: if the engine did, it comes straight back.
    const reopen = () => {
      if (dialog.open || !isOpenLayer(layer)) return;
      dialog.showModal();
      focusMainAction();
    };
    dialog.addEventListener('cancel', refuse);
    dialog.addEventListener('close', reopen);
    const close = openLayer(layer);
    focusMainAction();
    return () => {
      dialog.removeEventListener('cancel', refuse);
      dialog.removeEventListener('close', reopen);
      close();
      if (!returnFocus(returnTo)) restoreFocus();
    };
  }, []);

  // The error card and the offer swap their main buttons: focus follows to the new one.
  useEffect(() => {
    const dialog = dialogRef.current;
    if (dialog && focusIsLost(dialog)) focusMainAction();
  }, [focusKey]);

  return dialogRef;
}
