import { useEffect, useState } from 'react';
import {
  failureKey,
  getSettings,
  loadConfig,
  openExternalLink,
  saveConfig,
  selectFolder,
  updateSavePath,
} from '../api';
import type { TextKey } from '../api/errors';
import type { ReceivedConfig, ReceivedSettings } from '../api/types';
import { FALLBACK_LANGUAGE, i18n, isSupportedLanguage, type Language } from '../i18n';
import type { Notify } from '../notices/useNotice';
import type { CheckUpdateOutcome } from '../update/flow';

export interface SettingsPanelOptions {
  isOpen: boolean;
  onNotify: Notify;
  onCheckUpdate: () => Promise<CheckUpdateOutcome>;
}

function currentLanguage(): Language {
  return isSupportedLanguage(i18n.resolvedLanguage) ? i18n.resolvedLanguage : FALLBACK_LANGUAGE;
}

/** What the settings panel shows and does; every command of the panel goes through here. */
export function useSettingsPanel({ isOpen, onNotify, onCheckUpdate }: SettingsPanelOptions) {
  const [settingsData, setSettingsData] = useState<ReceivedSettings>();
  const [configData, setConfigData] = useState<ReceivedConfig>();
  const [isLoading, setIsLoading] = useState(false);
  const [savePathUpdating, setSavePathUpdating] = useState(false);
  const [linkOpening, setLinkOpening] = useState(false);
  const [languageSaving, setLanguageSaving] = useState(false);
  const [selectedLanguage, setSelectedLanguage] = useState<Language>(currentLanguage);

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

  const changeLanguage = async (tag: string) => {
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

  const announcement = settingsData?.announcement;
  const linkUrl = announcement?.link_url;
  return {
    savePath: settingsData?.save_path,
    version: settingsData?.version,
    announcement,
    isLoading,
    savePathUpdating,
    linkOpening,
    languageSaving,
    selectedLanguage,
    changeSavePath: () => void changeSavePath(),
    changeLanguage: (tag: string) => void changeLanguage(tag),
    checkForUpdate: () => void checkForUpdate(),
    /** The announcement's own button, present only with both a text and an address. */
    openAnnouncementLink: announcement?.link_text && linkUrl ? () => void openLink(linkUrl, true) : undefined,
    /** Links inside the announcement's text: the same notices, no busy state. */
    openInlineLink: (url: string) => void openLink(url, false),
  };
}
