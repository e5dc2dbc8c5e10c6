import { type FocusEvent, useEffect, useEffectEvent, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { restoreFocus } from '../modal/modalStack';
import type { NoticeType } from '../notices/useNotice';
import { AlertCircleIcon, AlertTriangleIcon, CheckIcon, CloseIcon, InfoIcon } from './icons';
import './Toast.css';

export interface ToastProps {
  message: string;
  type?: NoticeType;
  isVisible: boolean;
  onClose: () => void;
  duration?: number;
}

export const TOAST_EXIT_MS = 300;
/** After a pause, a notice stays at least this long: time to finish reading it. */
export const TOAST_RESUME_MIN_MS = 1000;

const ICONS = {
  success: CheckIcon,
  error: AlertCircleIcon,
  warning: AlertTriangleIcon,
  info: InfoIcon,
} as const;

export function Toast({ message, type = 'info', isVisible, onClose, duration = 3000 }: ToastProps) {
  const { t } = useTranslation();
  const [closed, setClosed] = useState(false);
  const [expired, setExpired] = useState(false);
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  // Showing again starts afresh.
  const [wasVisible, setWasVisible] = useState(isVisible);
  if (isVisible !== wasVisible) {
    setWasVisible(isVisible);
    if (isVisible) {
      setClosed(false);
      setExpired(false);
    }
  }
  const shown = isVisible && !closed && !expired;
  // Someone reading it with the pointer or the keyboard keeps it; the close button still closes it.
  const paused = shown && (hovered || focused);
  const remaining = useRef(duration);
  const rootRef = useRef<HTMLDivElement>(null);
  const closeNow = useEffectEvent(() => onClose());

  // The time starts when the notice shows and stands still while it is paused; once it is
  // up, the notice hides and leaves when its exit has played.
  useEffect(() => {
    if (!isVisible) {
      remaining.current = duration;
      return;
    }
    if (paused || duration <= 0 || remaining.current <= 0) return;
    const started = Date.now();
    let exitTimer: ReturnType<typeof setTimeout> | undefined;
    const timer = setTimeout(() => {
      remaining.current = 0;
      setExpired(true);
      exitTimer = setTimeout(() => closeNow(), TOAST_EXIT_MS);
    }, remaining.current);
    return () => {
      clearTimeout(timer);
      clearTimeout(exitTimer);
      if (remaining.current > 0) remaining.current = Math.max(TOAST_RESUME_MIN_MS, remaining.current - (Date.now() - started));
    };
  }, [isVisible, paused, duration]);

  const close = () => {
    // Hidden, it cannot keep focus: give it to what the user was in before.
    if (rootRef.current?.contains(document.activeElement)) restoreFocus();
    setClosed(true);
  };
  const onBlur = (event: FocusEvent) => {
    if (!rootRef.current?.contains(event.relatedTarget as Node | null)) setFocused(false);
  };

  const Icon = ICONS[type] ?? InfoIcon;
  return (
    <div
      ref={rootRef}
      className={`toast toast--${type}${shown ? '' : ' toast--hidden'}`}
      role={type === 'error' ? 'alert' : 'status'}
      // Hidden, it is gone for keyboards and screen readers too, not only for the eye.
      inert={!shown}
      data-type={type}
      data-paused={paused || undefined}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onFocus={() => setFocused(true)}
      onBlur={onBlur}
    >
      <Icon size={20} className="toast__icon" />
      <p className="toast__message">{message}</p>
      <button type="button" className="toast__close" aria-label={t('common.aria.close')} onClick={close}>
        <CloseIcon size={16} />
      </button>
    </div>
  );
}
