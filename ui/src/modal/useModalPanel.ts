import { type RefObject, useLayoutEffect, useRef } from 'react';
import { focusToReturnTo, returnFocus } from './focus';
import { openLayer, refocusTopLayer } from './modalStack';

/**
 * A modal layer that stays in the page while closed (the settings panel): while open it
 * takes Escape and focus, and gives focus back when it closes. The page behind it is made
 * inert by its owner, who knows what lies behind.
 */
export function useModalPanel({
  isOpen,
  order,
  onEscape,
  initialFocus,
}: {
  isOpen: boolean;
  order: number;
  onEscape: () => void;
  initialFocus: RefObject<HTMLElement | null>;
}) {
  const onEscapeRef = useRef(onEscape);
  onEscapeRef.current = onEscape;

  // In the commit that opens or closes it: focus never rests on a control gone inert.
  useLayoutEffect(() => {
    if (!isOpen) return;
    const returnTo = focusToReturnTo();
    const close = openLayer({ order, onEscape: () => onEscapeRef.current(), refocus: () => initialFocus.current?.focus() });
    initialFocus.current?.focus({ preventScroll: true });
    return () => {
      close();
      if (!returnFocus(returnTo)) refocusTopLayer();
    };
  }, [isOpen]);
}
