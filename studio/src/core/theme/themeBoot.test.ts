import { describe, expect, it } from 'vitest';
import { themeBootScript, themeFromRecord } from './themeBoot';

const cases: [string, string | null, 'dark' | 'light'][] = [
  ['missing', null, 'dark'],
  ['version 1 light', '{"state":{"theme":"light"},"version":1}', 'light'],
  ['version 2 light', '{"state":{"theme":"light"},"version":2}', 'light'],
  ['version 0 light', '{"state":{"theme":"light"},"version":0}', 'dark'],
  ['no version', '{"state":{"theme":"light"}}', 'dark'],
  ['version as text', '{"state":{"theme":"light"},"version":"1"}', 'dark'],
  ['version 1 dark', '{"state":{"theme":"dark"},"version":1}', 'dark'],
  ['no state', '{"version":1}', 'dark'],
  ['malformed', '{not json', 'dark'],
  ['null JSON', 'null', 'dark'],
];

/** Runs the inline head script against a stand-in document. */
function runBootScript(stored: string | null) {
  const classes = new Set<string>();
  const root = {
    classList: { toggle: (name: string, on: boolean) => (on ? classes.add(name) : classes.delete(name)) },
    style: { colorScheme: '' },
  };
  const storage = { getItem: () => stored };
  new Function('localStorage', 'document', themeBootScript())(storage, { documentElement: root });
  return { dark: classes.has('dark'), colorScheme: root.style.colorScheme };
}

describe('stored theme', () => {
  it.each(cases)('%s record gives %s', (_, stored, theme) => {
    expect(themeFromRecord(stored)).toBe(theme);
    expect(runBootScript(stored)).toEqual({ dark: theme === 'dark', colorScheme: theme });
  });
});
