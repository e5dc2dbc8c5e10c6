import { useEffect, useEffectEvent, useState } from 'react';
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

/**
 * Where the panel's values stand: not read yet (nothing to show but that they come), read,
 * or unreadable (the load failed before any succeeded). Never a made-up value in between.
 */
export type ValuesStatus = 'pending' | 'loaded' | 'unavailable';

function currentLanguage(): Language {
  return isSupportedLanguage(i18n.resolvedLanguage) ? i18n.resolvedLanguage : FALLBACK_LANGUAGE;
}

/** What the settings panel shows and does; every command of the panel goes through here. */
export function useSettingsPanel({ isOpen, onNotify, onCheckUpdate }: SettingsPanelOptions) {
  const [settingsData, setSettingsData] = useState<ReceivedSettings>();
  const [configData, setConfigData] = useState<ReceivedConfig>();
  const [isLoading, setIsLoading] = useState(isOpen);
  const [loadFailed, setLoadFailed] = useState(false);
  const [savePathUpdating, setSavePathUpdating] = useState(false);
  const [linkOpening, setLinkOpening] = useState(false);
  const [languageSaving, setLanguageSaving] = useState(false);
  const [selectedLanguage, setSelectedLanguage] = useState<Language>(currentLanguage);
  // Each opening is a load; it shows as loading from the same render that opens the panel.
  const [wasOpen, setWasOpen] = useState(isOpen);
  if (isOpen !== wasOpen) {
    setWasOpen(isOpen);
    if (isOpen) setIsLoading(true);
  }

  // Notices are worded in the language current when they appear, which a switch may just have changed.
  const say = (key: TextKey) => i18n.t(key);
  const notifyFailure = (error: unknown, contextKey: TextKey) => onNotify(say(failureKey(error, contextKey)), 'error');

  const loaded = useEffectEvent((settings: ReceivedSettings, config: ReceivedConfig) => {
    setSettingsData(settings);
    setConfigData(config);
    if (isSupportedLanguage(config.locale)) setSelectedLanguage(config.locale);
  });
  const loadFailedWith = useEffectEvent((error: unknown) => {
    setLoadFailed(true);
    notifyFailure(error, 'settings.load_failed');
  });

  // Each opening loads afresh; a load that outlives its opening keeps the earlier values.
  useEffect(() => {
    if (!isOpen) return;
    let closed = false;
    Promise.all([getSettings(), loadConfig({})])
      .then(([settings, config]) => {
        if (!closed) loaded(settings.data, config.data);
      })
      .catch((error: unknown) => loadFailedWith(error))
      .finally(() => {
        if (!closed) setIsLoading(false);
      });
    return () => {
      closed = true;
    };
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
  const valuesStatus: ValuesStatus = settingsData ? 'loaded' : loadFailed && !isLoading ? 'unavailable' : 'pending';
  return {
    valuesStatus,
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

/** What the panel's sections show and do. */
export type SettingsPanelModel = ReturnType<typeof useSettingsPanel>;
