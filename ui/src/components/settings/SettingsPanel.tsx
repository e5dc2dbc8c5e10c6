import { Suspense, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useLoaded } from '../../hooks/useLoaded';
import { useScrollHint } from '../../hooks/useScrollHint';
import { settingsChunk } from '../../lazy/chunks';
import { useBlurBehind, useBlurFromAbove } from '../../modal/blurBehind';
import { MODAL_ORDER } from '../../modal/modalStack';
import { useModalPanel } from '../../modal/useModalPanel';
import type { Notify } from '../../notices/useNotice';
import { useSettingsPanel } from '../../settings/useSettingsPanel';
import type { CheckUpdateOutcome } from '../../update/flow';
import { CloseIcon } from '../icons';
import './SettingsPanel.css';

const SettingsSections = settingsChunk.component((module) => module.SettingsSections);

/** How long the panel takes to slide in (SettingsPanel.css). */
export const PANEL_SLIDE_MS = 300;

export interface SettingsPanelProps {
  isOpen: boolean;
  onClose: () => void;
  onNotify: Notify;
  onCheckUpdate: () => Promise<CheckUpdateOutcome>;
  isCheckingUpdate: boolean;
}

/**
 * Stays in the page from the start, closed, so a press on the gear slides it in at once and
 * what it loaded survives closing and reopening; its sections arrive from their own chunk.
 * Open, it is modal: Tab stays inside, Escape and the backdrop close it; its owner makes the
 * page behind inert.
 */
export function SettingsPanel({ isOpen, onClose, onNotify, onCheckUpdate, isCheckingUpdate }: SettingsPanelProps) {
  const { t } = useTranslation();
  const panel = useSettingsPanel({ isOpen, onNotify, onCheckUpdate });
  const panelRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  useModalPanel({ isOpen, order: MODAL_ORDER.settingsPanel, onEscape: onClose, container: panelRef, initialFocus: closeRef });
  // The page blurs once the panel has slid in: blurring it meanwhile would cost the slide its frames.
  useBlurBehind(isOpen, MODAL_ORDER.settingsPanel, 2, PANEL_SLIDE_MS);
  // An update dialog over the open panel blurs it; its backdrop is an even tint, nothing to blur.
  const blurred = useBlurFromAbove(MODAL_ORDER.settingsPanel, isOpen);
  const sectionsLoaded = useLoaded(settingsChunk);
  const waiting = panel.isLoading || !sectionsLoaded;
  // The body says when it hides part of its contents (at 800×600 the announcement's button).
  const { ref: bodyRef, hint } = useScrollHint<HTMLDivElement>(`${sectionsLoaded}-${waiting}-${panel.announcement ? 1 : 0}`);

  return (
    <div className={`settings-layer${isOpen ? ' settings-layer--open' : ''}`} inert={!isOpen}>
      <div className="settings-backdrop" onClick={onClose} aria-hidden="true" data-testid="settings-backdrop" />
      {/* Focusable itself, so a press on its text keeps focus (and Escape) inside. */}
      <div
        ref={panelRef}
        className="settings-panel"
        role="dialog"
        aria-modal="true"
        aria-labelledby="settings-title"
        tabIndex={-1}
        style={blurred}
      >
        <header className="settings-header">
          <h2 id="settings-title" className="settings-title">
            {t('settings.label')}
          </h2>
          <button ref={closeRef} type="button" className="settings-close" aria-label={t('settings.aria_close')} onClick={onClose}>
            <CloseIcon size={16} />
          </button>
        </header>

        <div className="settings-scroll scroll-edges" data-more-above={hint.above || undefined} data-more-below={hint.below || undefined}>
          <div ref={bodyRef} className="settings-body" aria-busy={waiting}>
            <div className="settings-content">
              {(isOpen || sectionsLoaded) && (
                <Suspense fallback={null}>
                  <SettingsSections panel={panel} isCheckingUpdate={isCheckingUpdate} />
                </Suspense>
              )}
              {waiting && <p className="settings-loading">{t('settings.loading')}</p>}
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
