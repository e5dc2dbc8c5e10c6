import { i18n, initTranslations } from '../i18n';

/** The real catalogue in the given language (no bridge: boots as a plain browser would). */
export async function useLanguage(language: 'zh-CN' | 'en-US') {
  await initTranslations();
  await i18n.changeLanguage(language);
  return i18n;
}
