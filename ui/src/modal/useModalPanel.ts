import { type RefObject, useEffectEvent, useLayoutEffect, useRef } from 'react';
import { focusToReturnTo, moveFocus, returnFocus } from './focus';
import { openLayer, restoreFocus } from './modalStack';

export interface ModalPanelOptions {
  isOpen: boolean;
  /** The panel's place in the stack; it never changes. */
  order: number;
  onEscape: () => void;
  /** The panel's own element: Tab goes round the controls inside it. */
  container: RefObject<HTMLElement | null>;
  initialFocus: RefObject<HTMLElement | null>;
}

/**
 * A modal layer that stays in the page while closed (the settings panel): while open it
 * takes Escape, Tab and focus, and gives focus back when it closes. The page behind it is
 * made inert by its owner, who knows what lies behind.
 */
export function useModalPanel({ isOpen, order, onEscape, container, initialFocus }: ModalPanelOptions) {
  const escape = useEffectEvent(onEscape);
  const focusFirst = useEffectEvent(() => {
    if (initialFocus.current) moveFocus(initialFocus.current);
  });
  const initialOrder = useRef(order);

  // In the commit that opens or closes it: focus never rests on a control gone inert.
  useLayoutEffect(() => {
    const element = container.current;
    if (!isOpen || !element) return;
    const returnTo = focusToReturnTo();
    const close = openLayer({ order: initialOrder.current, container: element, onEscape: () => escape(), refocus: () => focusFirst() });
    focusFirst();
    return () => {
      close();
      if (!returnFocus(returnTo)) restoreFocus();
    };
  }, [isOpen, container]);
}
