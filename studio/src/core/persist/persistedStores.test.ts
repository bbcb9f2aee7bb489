import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// Each case loads the store modules afresh so they read storage as on a page start.
async function freshThemeStore() {
  vi.resetModules();
  return (await import('../theme/themeStore')).useThemeStore;
}

async function freshAiStore() {
  vi.resetModules();
  return (await import('../ai/aiConfigStore')).useAiConfigStore;
}

const envelope = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null');

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('theme store', () => {
  it.each([
    ['nothing stored', null, 'dark'],
    ['version 1 light', { state: { theme: 'light' }, version: 1 }, 'light'],
    ['version 1 dark', { state: { theme: 'dark' }, version: 1 }, 'dark'],
    ['version 0 light', { state: { theme: 'light' }, version: 0 }, 'dark'],
    ['version 1 nonsense', { state: { theme: 'purple' }, version: 1 }, 'dark'],
  ])('%s gives %s', async (_, stored, theme) => {
    if (stored) localStorage.setItem('skyloom:theme_store', JSON.stringify(stored));
    const store = await freshThemeStore();
    expect(store.getState().theme).toBe(theme);
  });

  it('writes the migrated version 0 record back at once', async () => {
    localStorage.setItem('skyloom:theme_store', JSON.stringify({ state: { theme: 'light' }, version: 0 }));
    await freshThemeStore();
    expect(envelope('skyloom:theme_store')).toEqual({ state: { theme: 'dark' }, version: 1 });
  });

  it('persists every change in the envelope', async () => {
    const store = await freshThemeStore();
    store.getState().setTheme('light');
    expect(envelope('skyloom:theme_store')).toEqual({ state: { theme: 'light' }, version: 1 });
  });
});

describe('AI configuration store', () => {
  it('restores synchronously and migrates a version 0 record, writing it back', async () => {
    localStorage.setItem(
      'skyloom:ai_config_store',
      JSON.stringify({
        state: { config: { canvasImageCount: '3', baseUrl: 'https://x.example.com', apiKey: 'k' } },
        version: 0,
      }),
    );
    const store = await freshAiStore();
    expect(store.getState().config.canvasImageCount).toBe('1');
    expect(store.getState().config.channels[0]).toMatchObject({ baseUrl: 'https://x.example.com', apiKey: 'k' });
    const written = envelope('skyloom:ai_config_store');
    expect(written.version).toBe(1);
    expect(written.state.config.canvasImageCount).toBe('1');
    expect(Object.keys(written.state).sort()).toEqual(['config', 'webdav']);
  });

  it('keeps a stored count of 3 at the current version', async () => {
    localStorage.setItem(
      'skyloom:ai_config_store',
      JSON.stringify({ state: { config: { canvasImageCount: '3' } }, version: 1 }),
    );
    const store = await freshAiStore();
    expect(store.getState().config.canvasImageCount).toBe('3');
  });

  it('persists config and webdav but not the dialog state', async () => {
    const store = await freshAiStore();
    store.getState().updateConfig('size', '16:9');
    store.getState().updateWebdavConfig('url', 'https://dav.example.com');
    store.getState().openConfigDialog(true, 'local-storage');
    const written = envelope('skyloom:ai_config_store');
    expect(written.state.config.size).toBe('16:9');
    expect(written.state.webdav.url).toBe('https://dav.example.com');
    expect(written.state).not.toHaveProperty('isConfigOpen');
    expect(store.getState()).toMatchObject({ isConfigOpen: true, configTab: 'local-storage', shouldPromptContinue: true });
  });

  it('never leaves local channel mode and recomputes models with the channels', async () => {
    const store = await freshAiStore();
    store.getState().updateConfig('channelMode', 'cloud' as 'local');
    store.getState().updateConfig('channels', [
      { id: 'n', name: 'N', baseUrl: 'https://n.example.com', apiKey: '', apiFormat: 'openai', models: [{ name: 'm', capability: 'text' }] },
    ]);
    expect(store.getState().config.channelMode).toBe('local');
    expect(store.getState().config.models).toEqual(['n::m']);
  });

  it('runs in memory and warns when localStorage is unavailable', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(localStorage, 'getItem').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    const store = await freshAiStore();
    store.getState().updateConfig('size', '4:3');
    expect(store.getState().config.size).toBe('4:3');
    expect(warn).toHaveBeenCalled();
  });
});
