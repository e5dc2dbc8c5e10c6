import i18n from 'i18next';
import { initReactI18next } from 'react-i18next';
import { loadConfig } from '../api';
import type { TextKey } from '../api/errors';
import enUS from './en-US';
import zhCN from './zh-CN';

export const SUPPORTED_LANGUAGES = ['zh-CN', 'en-US'] as const;
export type Language = (typeof SUPPORTED_LANGUAGES)[number];
export const FALLBACK_LANGUAGE: Language = 'en-US';

/** How each language names itself in the language selector. */
export const LANGUAGE_NAME_KEYS = {
  'zh-CN': 'settings.language.zhCN',
  'en-US': 'settings.language.enUS',
} as const satisfies Record<Language, TextKey>;

export const resources = {
  'zh-CN': { translation: zhCN },
  'en-US': { translation: enUS },
} as const;

export function isSupportedLanguage(tag: unknown): tag is Language {
  return typeof tag === 'string' && (SUPPORTED_LANGUAGES as readonly string[]).includes(tag);
}

export function normalizeLanguage(tag: string): Language {
  return tag.trim().toLowerCase().startsWith('zh') ? 'zh-CN' : 'en-US';
}

/** The stored language when it is exactly a supported tag, else the system's, else English. */
export async function resolveInitialLanguage(): Promise<Language> {
  try {
    const { data } = await loadConfig({});
    if (isSupportedLanguage(data.locale)) return data.locale;
  } catch {
    // An unreadable configuration leaves the choice to the system language.
  }
  const preferred = typeof navigator === 'undefined' ? '' : navigator.language;
  if (typeof preferred === 'string' && preferred.trim() !== '') return normalizeLanguage(preferred);
  return FALLBACK_LANGUAGE;
}

/** The document speaks the page's language, so screen readers and fonts pick the right one. */
function followLanguage(language: string) {
  if (typeof document !== 'undefined') document.documentElement.lang = language;
}

let pending: Promise<typeof i18n> | undefined;

/** Prepares the catalogue once; later calls share the first call's result. */
export function initTranslations(): Promise<typeof i18n> {
  pending ??= (async () => {
    const lng = await resolveInitialLanguage();
    i18n.on('languageChanged', followLanguage);
    await i18n.use(initReactI18next).init({
      resources,
      lng,
      fallbackLng: FALLBACK_LANGUAGE,
      supportedLngs: [...SUPPORTED_LANGUAGES],
      ns: ['translation'],
      defaultNS: 'translation',
      interpolation: { escapeValue: false },
      returnNull: false,
    });
    return i18n;
  })();
  return pending;
}

export { i18n };
