export const THEME_STORE_KEY = 'skyloom:theme_store';
export type Theme = 'dark' | 'light';

/**
 * Theme of a stored theme record. Only a record of version 1 or later can
 * choose light: version 0 saved "light" by default, and those profiles are
 * meant to open dark.
 */
export function themeFromRecord(raw: string | null): Theme {
  try {
    const parsed = JSON.parse(raw || '{}') as { version?: unknown; state?: { theme?: unknown } };
    return typeof parsed.version === 'number' && parsed.version >= 1 && parsed.state?.theme === 'light'
      ? 'light'
      : 'dark';
  } catch {
    return 'dark';
  }
}

/** Self-contained copy of the rule above, run inline in the page head. */
function bootTheme(): void {
  let light = false;
  try {
    const parsed = JSON.parse(localStorage.getItem('skyloom:theme_store') || '{}');
    light = typeof parsed.version === 'number' && parsed.version >= 1 && parsed.state && parsed.state.theme === 'light';
  } catch {
    // A malformed record or a refused storage opens dark.
  }
  try {
    const root = document.documentElement;
    root.classList.toggle('dark', !light);
    root.style.colorScheme = light ? 'light' : 'dark';
  } catch {
    /* the module script applies the theme again */
  }
}

export function themeBootScript(): string {
  return `(${bootTheme.toString()})();`;
}

export function applyThemeToDocument(theme: Theme, doc: Document = document): void {
  doc.documentElement.classList.toggle('dark', theme === 'dark');
  doc.documentElement.style.colorScheme = theme;
}
