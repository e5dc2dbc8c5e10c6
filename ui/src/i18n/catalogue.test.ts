import { beforeAll, describe, expect, it } from 'vitest';
import { errorCodeKeys } from '../api/errors';
import enUS from './en-US';
import { i18n, initTranslations } from './index';
import zhCN from './zh-CN';

/** Texts the page adds to the product's catalogue. */
const PAGE_OWN_KEYS = ['settings.value_unavailable'];

function keysOf(tree: object, prefix = ''): string[] {
  return Object.entries(tree).flatMap(([key, value]) =>
    typeof value === 'string' ? [`${prefix}${key}`] : keysOf(value as object, `${prefix}${key}.`),
  );
}

describe('text catalogue', () => {
  beforeAll(async () => {
    await initTranslations();
  });

  it('holds the same keys in both languages, each with plain non-empty text', () => {
    const zh = keysOf(zhCN).sort();
    const en = keysOf(enUS).sort();
    expect(zh).not.toEqual([]);
    expect(zh).toEqual(expect.arrayContaining(PAGE_OWN_KEYS));
    expect(zh).toEqual(en);
    for (const key of zh) {
      for (const language of ['zh-CN', 'en-US']) {
        const text = i18n.getFixedT(language)(key as never) as string;
        expect(text, `${language} ${key}`).not.toBe('');
        expect(text, `${language} ${key}`).not.toMatch(/\{\{|<[a-z]/i);
      }
    }
  });

  it('has a text for every error code the page maps', () => {
    const keys = new Set(keysOf(enUS));
    for (const [code, key] of Object.entries(errorCodeKeys)) expect(keys.has(key), `${code} ${key}`).toBe(true);
  });

  it.each([
    ['zh-CN', 'common.booting', '准备画板中...'],
    ['en-US', 'common.booting', 'Preparing your workspace...'],
    ['zh-CN', 'update.force_error_title', 'Update Error / 更新错误'],
    ['en-US', 'settings.version.up_to_date', "You're up to date"],
    ['en-US', 'settings.language.zhCN', '中文'],
    ['zh-CN', 'update.post_update_subtitle', 'Released Today'],
  ])('looks up %s %s', (language, key, text) => {
    expect(i18n.getFixedT(language)(key as never)).toBe(text);
  });

  it('falls back to English, then to the key or the given default', async () => {
    i18n.addResource('en-US', 'translation', 'probe.only_english', 'only in English');
    await i18n.changeLanguage('zh-CN');
    const t = i18n.t as (key: string, fallback?: string) => string;
    expect(t('probe.only_english')).toBe('only in English');
    expect(t('probe.nowhere')).toBe('probe.nowhere');
    expect(t('probe.nowhere', '工作台即将升级')).toBe('工作台即将升级');
    expect(t('settings.label')).toBe('设置');
  });

  it('inserts values without escaping them', () => {
    expect(i18n.t('{{v}}' as never, { v: '<b>&</b>' } as never)).toBe('<b>&</b>');
  });
});
