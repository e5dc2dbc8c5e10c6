import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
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

const ICONS = {
  success: CheckIcon,
  error: AlertCircleIcon,
  warning: AlertTriangleIcon,
  info: InfoIcon,
} as const;

export function Toast({ message, type = 'info', isVisible, onClose, duration = 3000 }: ToastProps) {
  const { t } = useTranslation();
  const [shown, setShown] = useState(isVisible);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  // The timer starts when the notice shows; the close button only hides it early.
  useEffect(() => {
    setShown(isVisible);
    if (!isVisible || duration <= 0) return;
    let exitTimer: ReturnType<typeof setTimeout> | undefined;
    const showTimer = setTimeout(() => {
      setShown(false);
      exitTimer = setTimeout(() => onCloseRef.current(), TOAST_EXIT_MS);
    }, duration);
    return () => {
      clearTimeout(showTimer);
      clearTimeout(exitTimer);
    };
  }, [isVisible, duration]);

  const Icon = ICONS[type] ?? InfoIcon;
  return (
    <div
      className={`toast toast--${type}${shown ? '' : ' toast--hidden'}`}
      role={type === 'error' ? 'alert' : 'status'}
      // Hidden, it is gone for keyboards and screen readers too, not only for the eye.
      inert={!shown}
      data-type={type}
    >
      <Icon size={20} className="toast__icon" />
      <p className="toast__message">{message}</p>
      <button type="button" className="toast__close" aria-label={t('common.aria.close')} onClick={() => setShown(false)}>
        <CloseIcon size={16} />
      </button>
    </div>
  );
}
