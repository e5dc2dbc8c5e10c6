import type { ButtonHTMLAttributes, Ref } from 'react';

export interface ActionButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'disabled' | 'type'> {
  /** Its action runs: the button reads as disabled and ignores presses. */
  busy: boolean;
  ref?: Ref<HTMLButtonElement>;
}

/**
 * A button that keeps focus while its action runs. A disabled button would drop focus to
 * the page; this one is disabled for assistive technology and for presses (aria-disabled),
 * yet focus stays on it and comes back to life with it.
 */
export function ActionButton({ busy, onClick, ...rest }: ActionButtonProps) {
  return <button type="button" {...rest} aria-disabled={busy || undefined} onClick={busy ? undefined : onClick} />;
}
