import { useTranslation } from 'react-i18next';
import './Loading.css';

export interface LoadingProps {
  variant?: 'spinner' | 'fullscreen' | 'skeleton';
  text?: string;
  className?: string;
}

export function Loading({ variant = 'spinner', text, className = '' }: LoadingProps) {
  const { t } = useTranslation();
  const label = text ?? t('common.loading');
  if (variant === 'skeleton') {
    return <div className={`loading-skeleton animate-pulse ${className}`.trim()} aria-hidden="true" />;
  }
  if (variant === 'fullscreen') {
    return (
      <div className={`loading-fullscreen ${className}`.trim()} role="status">
        <div className="loading-ring loading-ring--large animate-spin" />
        <p className="loading-fullscreen__text animate-pulse">{label}</p>
      </div>
    );
  }
  return (
    <div className={`loading-spinner ${className}`.trim()} role="status">
      <div className="loading-ring animate-spin" />
      {label !== '' && <p className="loading-spinner__text">{label}</p>}
    </div>
  );
}
