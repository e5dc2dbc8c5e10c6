import { afterEach, describe, expect, it, vi } from 'vitest';
import { errorBody, installBridge, type Reply } from '../test/bridge';

async function freshI18n() {
  vi.resetModules();
  return import('./index');
}

function systemLanguage(tag: string | undefined) {
  vi.spyOn(window.navigator, 'language', 'get').mockReturnValue(tag as string);
}

afterEach(() => vi.restoreAllMocks());

describe('normalizeLanguage', () => {
  it.each([
    ['zh-Hant-TW', 'zh-CN'],
    ['  ZH  ', 'zh-CN'],
    ['zh', 'zh-CN'],
    ['fr-FR', 'en-US'],
    ['en-GB', 'en-US'],
    ['', 'en-US'],
  ])('%j gives %s', async (tag, expected) => {
    const { normalizeLanguage } = await import('./index');
    expect(normalizeLanguage(tag)).toBe(expected);
  });
});

describe('resolveInitialLanguage', () => {
  const config = (locale?: string): Reply => ({ ok: { config_version: 1, ...(locale ? { locale } : {}) } });

  it.each<[string, Reply | undefined, string | undefined, string]>([
    ['a stored en-US wins over a Chinese system', config('en-US'), 'zh-CN', 'en-US'],
    ['a stored zh-CN wins over an English system', config('zh-CN'), 'en-US', 'zh-CN'],
    ['a lower-case stored tag is refused', config('zh-cn'), 'fr-FR', 'en-US'],
    ['zh-TW is not a supported tag', config('zh-TW'), 'en-GB', 'en-US'],
    ['no stored language: the system decides', config(), 'zh-Hant-TW', 'zh-CN'],
    ['a failing read: the system decides', { error: errorBody('000002') }, ' ZH ', 'zh-CN'],
    ['no bridge at all: the system decides', undefined, 'zh-CN', 'zh-CN'],
    ['no system language: English', config(), '', 'en-US'],
  ])('%s', async (_name, reply, system, expected) => {
    if (reply) installBridge({ load_config_command: reply });
    systemLanguage(system);
    const { resolveInitialLanguage } = await freshI18n();
    await expect(resolveInitialLanguage()).resolves.toBe(expected);
  });
});

describe('initTranslations', () => {
  it('runs once: two calls read the configuration once and share the result', async () => {
    const stub = installBridge({ load_config_command: { ok: { config_version: 1, locale: 'zh-CN' } } });
    const { initTranslations } = await freshI18n();
    const [first, second] = await Promise.all([initTranslations(), initTranslations()]);
    expect(await initTranslations()).toBe(first);
    expect(second).toBe(first);
    expect(stub.requests('load_config_command')).toEqual([{}]);
    expect(first.language).toBe('zh-CN');
    expect(first.t('settings.label')).toBe('设置');
  });
});
