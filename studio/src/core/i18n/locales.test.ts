import { describe, expect, it } from 'vitest';
import zhCN from './zh-CN';
import enUS from './en-US';
import { readStoredLanguage } from './index';

function flatten(table: object, prefix = ''): Map<string, string> {
  const out = new Map<string, string>();
  for (const [key, value] of Object.entries(table)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === 'string') out.set(path, value);
    else for (const [k, v] of flatten(value as object, path)) out.set(k, v);
  }
  return out;
}

const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

describe('message tables', () => {
  const zh = flatten(zhCN);
  const en = flatten(enUS);

  it('have the same keys', () => {
    expect([...en.keys()].sort()).toEqual([...zh.keys()].sort());
  });

  it('have no empty texts and the same placeholders per key', () => {
    for (const [key, text] of zh) {
      expect(text, key).not.toBe('');
      expect(en.get(key), key).not.toBe('');
      expect(placeholders(en.get(key) ?? ''), key).toEqual(placeholders(text));
    }
  });
});

describe('readStoredLanguage', () => {
  it.each([
    [null, 'zh-CN'],
    ['en-US', 'en-US'],
    ['zh-CN', 'zh-CN'],
    ['fr-FR', 'zh-CN'],
    ['en', 'zh-CN'],
  ])('stored %s reads as %s', (stored, expected) => {
    expect(readStoredLanguage({ getItem: () => stored })).toBe(expected);
  });

  it('falls back to Chinese when the storage throws', () => {
    expect(
      readStoredLanguage({
        getItem: () => {
          throw new Error('denied');
        },
      }),
    ).toBe('zh-CN');
  });
});
