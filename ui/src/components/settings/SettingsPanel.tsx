import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useBlurBehind, useBlurFromAbove } from '../../modal/blurBehind';
import { MODAL_ORDER } from '../../modal/modalStack';
import { useModalPanel } from '../../modal/useModalPanel';
import type { Notify } from '../../notices/useNotice';
import { useSettingsPanel } from '../../settings/useSettingsPanel';
import type { CheckUpdateOutcome } from '../../update/flow';
import { CloseIcon } from '../icons';
import { AnnouncementSection } from './AnnouncementSection';
import { LanguageSection } from './LanguageSection';
import { SavePathSection } from './SavePathSection';
import { VersionSection } from './VersionSection';
import './SettingsPanel.css';

export interface SettingsPanelProps {
  isOpen: boolean;
  onClose: () => void;
  onNotify: Notify;
  onCheckUpdate: () => Promise<CheckUpdateOutcome>;
  isCheckingUpdate: boolean;
}

/**
 * Stays in the page while closed, so what it loaded survives closing and reopening. Open,
 * it is modal: Escape and the backdrop close it; its owner makes the page behind inert.
 */
export function SettingsPanel({ isOpen, onClose, onNotify, onCheckUpdate, isCheckingUpdate }: SettingsPanelProps) {
  const { t } = useTranslation();
  const panel = useSettingsPanel({ isOpen, onNotify, onCheckUpdate });
  const closeRef = useRef<HTMLButtonElement>(null);
  useModalPanel({ isOpen, order: MODAL_ORDER.settingsPanel, onEscape: onClose, initialFocus: closeRef });
  useBlurBehind(isOpen, MODAL_ORDER.settingsPanel, 2);
  // An update dialog over the open panel blurs it; its backdrop is an even tint, nothing to blur.
  const blurred = useBlurFromAbove(MODAL_ORDER.settingsPanel, isOpen);

  return (
    <div className={`settings-layer${isOpen ? ' settings-layer--open' : ''}`} inert={!isOpen}>
      <div className="settings-backdrop" onClick={onClose} aria-hidden="true" data-testid="settings-backdrop" />
      {/* Focusable itself, so a click on its text keeps focus (and Escape) inside. */}
      <div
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

        <div className="settings-body scrollbar-none">
          <SavePathSection savePath={panel.savePath} updating={panel.savePathUpdating} onChange={panel.changeSavePath} />
          <LanguageSection value={panel.selectedLanguage} saving={panel.languageSaving} onChange={panel.changeLanguage} />
          <VersionSection version={panel.version} checking={isCheckingUpdate} onCheck={panel.checkForUpdate} />
          {panel.announcement && (
            <AnnouncementSection
              announcement={panel.announcement}
              opening={panel.linkOpening}
              onOpenLink={panel.openAnnouncementLink}
              onOpenInlineLink={panel.openInlineLink}
            />
          )}
          {panel.isLoading && <p className="settings-loading">{t('settings.loading')}</p>}
        </div>
      </div>
    </div>
  );
}
