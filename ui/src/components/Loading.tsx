import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useSteppedSpin } from '../hooks/useSteppedSpin';
import { LOADING_ORDER, useBlurBehind } from '../modal/blurBehind';
import './Loading.css';

export interface LoadingProps {
  variant?: 'spinner' | 'fullscreen' | 'skeleton';
  text?: string;
  className?: string;
}

/** The ring that turns while something loads. */
function Ring({ large = false }: { large?: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  useSteppedSpin(ref);
  return <div ref={ref} className={large ? 'loading-ring loading-ring--large' : 'loading-ring'} />;
}

export function Loading({ variant = 'spinner', text, className = '' }: LoadingProps) {
  const { t } = useTranslation();
  const label = text ?? t('common.loading');
  useBlurBehind(variant === 'fullscreen', LOADING_ORDER, 4);
  if (variant === 'skeleton') {
    return <div className={`loading-skeleton animate-pulse ${className}`.trim()} aria-hidden="true" />;
  }
  if (variant === 'fullscreen') {
    return (
      <div className={`loading-fullscreen ${className}`.trim()} role="status">
        <Ring large />
        <p className="loading-fullscreen__text animate-pulse">{label}</p>
      </div>
    );
  }
  return (
    <div className={`loading-spinner ${className}`.trim()} role="status">
      <Ring />
      {label !== '' && <p className="loading-spinner__text">{label}</p>}
    </div>
  );
}
