import type { ReactNode, RefObject } from 'react';
import { useModalDialog } from '../../modal/useModalDialog';
import './UpdateDialogFrame.css';

export interface UpdateDialogFrameProps {
  testId: string;
  status?: string;
  order: number;
  labelledBy: string;
  role?: 'alertdialog';
  backdrop: 'blur4' | 'blur2' | 'faint';
  backdropTestId?: string;
  /** Escape and a press on the backdrop do the same; absent, both do nothing. */
  onDismiss?: () => void;
  mainAction: RefObject<HTMLButtonElement | null>;
  focusKey?: unknown;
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
  return (
    <dialog
      ref={dialogRef}
      className="update-layer"
      role={role}
      aria-labelledby={labelledBy}
      tabIndex={-1}
      data-testid={testId}
      data-status={status}
    >
      <div className={`modal-backdrop modal-backdrop--${backdrop}`} onClick={onDismiss} aria-hidden="true" data-testid={backdropTestId} />
      {children}
    </dialog>
  );
}
