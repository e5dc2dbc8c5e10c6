import type { ReactNode, RefObject } from 'react';
import { useBlurBehind, useBlurFromAbove } from '../../modal/blurBehind';
import { useModalDialog } from '../../modal/useModalDialog';
import './UpdateDialogFrame.css';

type Backdrop = 'blur4' | 'blur2' | 'faint';

/** How long a card takes to arrive (dialog-in in UpdateDialogFrame.css). */
const CARD_ENTRY_MS = 250;

/** How much each backdrop blurs the content beneath, in px. */
const BACKDROP_BLUR: Record<Backdrop, number> = { blur4: 4, blur2: 2, faint: 4 };

export interface UpdateDialogFrameProps {
  testId: string;
  status?: string;
  order: number;
  labelledBy: string;
  role?: 'alertdialog';
  backdrop: Backdrop;
  backdropTestId?: string;
  /** Escape and a press on the backdrop do the same; absent, both do nothing. */
  onDismiss?: () => void;
  mainAction: RefObject<HTMLButtonElement | null>;
  focusKey?: string | boolean;
  children: ReactNode;
}

/** The modal frame every update dialog shares: the layer over the window, its backdrop and the card's place. */
export function UpdateDialogFrame({
  testId,
  status,
  order,
  labelledBy,
  role,
  backdrop,
  backdropTestId,
  onDismiss,
  mainAction,
  focusKey,
  children,
}: UpdateDialogFrameProps) {
  const dialogRef = useModalDialog({ order, onDismiss, mainAction, focusKey });
  // Once the card has arrived: blurring meanwhile would cost its entry its frames.
  useBlurBehind(true, order, BACKDROP_BLUR[backdrop], CARD_ENTRY_MS);
  // A dialog that arrives on top of this one blurs it too.
  const blurred = useBlurFromAbove(order);
  return (
    <dialog
      ref={dialogRef}
      className="update-layer"
      role={role}
      aria-labelledby={labelledBy}
      tabIndex={-1}
      data-testid={testId}
      data-status={status}
      style={blurred}
    >
      <div className={`modal-backdrop modal-backdrop--${backdrop}`} onClick={onDismiss} aria-hidden="true" data-testid={backdropTestId} />
      {children}
    </dialog>
  );
}
