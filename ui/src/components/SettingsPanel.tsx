import { type ChangeEvent, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  failureKey,
  getSettings,
  loadConfig,
  openExternalLink,
  saveConfig,
  selectFolder,
  updateSavePath,
} from '../api';
import type { ReceivedConfig, ReceivedSettings } from '../api/types';
import type { TextKey } from '../api/errors';
import { i18n, isSupportedLanguage, type Language } from '../i18n';
import { CloseIcon, ExternalArrowIcon, FolderIcon, InfoIcon, MegaphoneIcon, PencilIcon, RefreshIcon } from './icons';
import { InlineMarkdown, MarkdownView } from './Markdown';
import type { NoticeType } from './Toast';
import './SettingsPanel.css';

export type CheckUpdateOutcome = { status: 'no_update' | 'update_available' | 'error' };

export interface SettingsPanelProps {
  isOpen: boolean;
  onClose: () => void;
  onNotify: (message: string, type: NoticeType) => void;
  onCheckUpdate: () => Promise<CheckUpdateOutcome>;
  isCheckingUpdate: boolean;
}

export function SettingsPanel({ isOpen, onClose, onNotify, onCheckUpdate, isCheckingUpdate }: SettingsPanelProps) {
  const { t } = useTranslation();
  const [settingsData, setSettingsData] = useState<ReceivedSettings>();
  const [configData, setConfigData] = useState<ReceivedConfig>();
  const [isLoading, setIsLoading] = useState(false);
  const [savePathUpdating, setSavePathUpdating] = useState(false);
  const [linkOpening, setLinkOpening] = useState(false);
  const [languageSaving, setLanguageSaving] = useState(false);
  const [selectedLanguage, setSelectedLanguage] = useState<Language>(() =>
    i18n.resolvedLanguage === 'zh-CN' ? 'zh-CN' : 'en-US',
  );

  // Notices are worded in the language current when they appear, which a switch may just have changed.
  const say = (key: TextKey) => i18n.t(key);
  const notifyFailure = (error: unknown, contextKey: TextKey) => onNotify(say(failureKey(error, contextKey)), 'error');

  // Each opening loads afresh; a load that outlives its opening keeps the earlier values.
  useEffect(() => {
    if (!isOpen) return;
    let closed = false;
    setIsLoading(true);
    Promise.all([getSettings(), loadConfig({})])
      .then(([settings, config]) => {
        if (closed) return;
        setSettingsData(settings.data);
        setConfigData(config.data);
        if (isSupportedLanguage(config.data.locale)) setSelectedLanguage(config.data.locale);
      })
      .catch((error: unknown) => notifyFailure(error, 'settings.load_failed'))
      .finally(() => {
        if (!closed) setIsLoading(false);
      });
    return () => {
      closed = true;
    };
    // Only the opening itself starts a load.
  }, [isOpen]);

  const changeSavePath = async () => {
    setSavePathUpdating(true);
    try {
      const picked = (await selectFolder()).data.selected_path;
      if (!picked) {
        onNotify(say('settings.save_path.select_cancelled'), 'info');
        return;
      }
      const stored = (await updateSavePath(picked)).data.save_path;
      setSettingsData((current) => (current ? { ...current, save_path: stored } : current));
      // The language change sends the stored folder back; it must be this one, not the one loaded earlier.
      setConfigData((current) => (current ? { ...current, save_path: stored } : current));
      onNotify(say('settings.save_path.update_success'), 'success');
    } catch (error) {
      notifyFailure(error, 'settings.save_path.update_failed');
    } finally {
      setSavePathUpdating(false);
    }
  };

  const changeLanguage = async (event: ChangeEvent<HTMLSelectElement>) => {
    const tag = event.target.value;
    if (!isSupportedLanguage(tag) || tag === selectedLanguage) return;
    setSelectedLanguage(tag);
    setLanguageSaving(true);
    try {
      const cfg = configData ?? (await loadConfig({})).data;
      await Promise.all([i18n.changeLanguage(tag), saveConfig({ save_path: cfg.save_path ?? null, locale: tag })]);
      setConfigData({ ...cfg, locale: tag });
    } catch (error) {
      notifyFailure(error, 'settings.language.update_failed');
    } finally {
      setLanguageSaving(false);
    }
  };

  const checkForUpdate = async () => {
    const outcome = await onCheckUpdate();
    if (outcome.status === 'no_update') onNotify(say('settings.version.up_to_date'), 'info');
    else if (outcome.status === 'error') onNotify(say('settings.version.check_failed'), 'error');
  };

  const openLink = async (url: string, busy: boolean) => {
    if (busy) setLinkOpening(true);
    try {
      await openExternalLink(url);
    } catch (error) {
      notifyFailure(error, 'settings.link_failed');
    } finally {
      if (busy) setLinkOpening(false);
    }
  };
  const openInlineLink = (url: string) => void openLink(url, false);

  const savePath = settingsData?.save_path || t('settings.save_path.none');
  const version = settingsData?.version || 'v0.0.0';
  const announcement = settingsData?.announcement;
  const linkUrl = announcement?.link_url;
  const hasLinkButton = Boolean(announcement?.link_text && linkUrl);

  return (
    <div className={`settings-layer${isOpen ? ' settings-layer--open' : ''}`} inert={!isOpen}>
      <div className="settings-backdrop" onClick={onClose} aria-hidden="true" data-testid="settings-backdrop" />
      <aside className="settings-panel" role="dialog" aria-modal="true" aria-labelledby="settings-title" aria-hidden={!isOpen}>
        <header className="settings-header">
          <h2 id="settings-title" className="settings-title">
            {t('settings.label')}
          </h2>
          <button type="button" className="settings-close" aria-label={t('settings.aria_close')} onClick={onClose}>
            <CloseIcon size={16} />
          </button>
        </header>

        <div className="settings-body scrollbar-none">
          <section className="settings-section">
            <h3 className="settings-label">{t('settings.save_path.label')}</h3>
            <div className="settings-card settings-path">
              <FolderIcon size={18} className="settings-card__icon" />
              <span className="settings-path__text" title={savePath} data-testid="save-path">
                {savePath}
              </span>
            </div>
            <button
              type="button"
              className="settings-button"
              onClick={() => void changeSavePath()}
              disabled={savePathUpdating}
            >
              <PencilIcon size={16} />
              {savePathUpdating ? t('settings.save_path.updating') : t('settings.save_path.change')}
            </button>
          </section>

          <section className="settings-section">
            <h3 className="settings-label">
              <label htmlFor="settings-language">{t('settings.language.label')}</label>
            </h3>
            <div className="settings-card settings-select-card">
              <select
                id="settings-language"
                className="settings-select"
                value={selectedLanguage}
                onChange={(event) => void changeLanguage(event)}
                disabled={languageSaving}
              >
                <option value="zh-CN">{t('settings.language.zhCN')}</option>
                <option value="en-US">{t('settings.language.enUS')}</option>
              </select>
            </div>
          </section>

          <section className="settings-section">
            <h3 className="settings-label">{t('settings.version.label')}</h3>
            <div className="settings-card settings-version">
              <InfoIcon size={18} className="settings-card__icon" />
              <span className="settings-version__text" data-testid="version">
                {version}
              </span>
            </div>
            <button
              type="button"
              className="settings-button"
              onClick={() => void checkForUpdate()}
              disabled={isCheckingUpdate}
            >
              <RefreshIcon size={16} className={isCheckingUpdate ? 'animate-spin' : undefined} />
              {isCheckingUpdate ? t('settings.version.checking') : t('settings.version.check')}
            </button>
          </section>

          {announcement && (
            <section className="settings-announcement" data-testid="announcement">
              <div className="settings-announcement__head">
                <span className="settings-announcement__disc">
                  <MegaphoneIcon size={16} />
                </span>
                <div className="settings-announcement__texts">
                  <p className="settings-announcement__title">
                    <InlineMarkdown source={announcement.text ?? ''} onOpenLink={openInlineLink} />
                  </p>
                  {announcement.detail ? (
                    <MarkdownView
                      className="settings-announcement__detail"
                      source={announcement.detail}
                      onOpenLink={openInlineLink}
                    />
                  ) : null}
                </div>
              </div>
              {hasLinkButton && (
                <button
                  type="button"
                  className="settings-announcement__link"
                  onClick={() => void openLink(linkUrl!, true)}
                  disabled={linkOpening}
                >
                  {linkOpening ? (
                    t('settings.announcement.opening')
                  ) : (
                    <>
                      {announcement.link_text}
                      <ExternalArrowIcon size={16} className="settings-announcement__arrow" />
                    </>
                  )}
                </button>
              )}
            </section>
          )}

          {isLoading && <p className="settings-loading">{t('settings.loading')}</p>}
        </div>
      </aside>
    </div>
  );
}
