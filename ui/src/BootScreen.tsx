import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useSteppedSpin } from './hooks/useSteppedSpin';
import './components/Loading.css';

/**
 * The loading screen of the start: the full-window loading screen's ring and text, on the
 * page's own colour and without its veil and blur (nothing lies beneath it yet). The entry
 * page draws the same screen before any script runs (index.html), so from the window's
 * first frame to the main page nothing but the page's colours shows.
 */
export function BootScreen() {
  const { t } = useTranslation();
  const ring = useRef<HTMLDivElement>(null);
  useSteppedSpin(ring);
  return (
    <div className="loading-fullscreen loading-fullscreen--boot" role="status">
      <div ref={ring} className="loading-ring loading-ring--large" />
      <p className="loading-fullscreen__text animate-pulse">{t('common.booting')}</p>
    </div>
  );
}
