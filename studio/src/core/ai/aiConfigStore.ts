import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { localJSONStorage } from '../persist/storage';
import { applyCreditsChannel, removeCreditsChannel } from './credits';
import { computeModels } from './models';
import { loadAiState, migrateAiState, normalizeApiFormat, type AiState, type StoredAiState } from './normalize';
import type { AiConfig, WebdavConfig } from './types';

export const AI_CONFIG_STORE_KEY = 'skyloom:ai_config_store';

export type ConfigTab = 'channels' | 'local-storage' | (string & {});

interface AiConfigStore extends AiState {
  isConfigOpen: boolean;
  configTab: ConfigTab;
  shouldPromptContinue: boolean;
  updateConfig: <K extends keyof AiConfig>(field: K, value: AiConfig[K]) => void;
  updateWebdavConfig: <K extends keyof WebdavConfig>(field: K, value: WebdavConfig[K]) => void;
  openConfigDialog: (promptContinue?: boolean, tab?: ConfigTab) => void;
  setConfigDialogOpen: (open: boolean) => void;
  clearPromptContinue: () => void;
  applyCreditsChannel: (baseUrl: string, token: string, models: unknown[]) => void;
  removeCreditsChannel: () => void;
}

export const useAiConfigStore = create<AiConfigStore>()(
  persist(
    (set) => ({
      ...loadAiState(undefined),
      isConfigOpen: false,
      configTab: 'channels',
      shouldPromptContinue: false,
      updateConfig: (field, value) =>
        set((s) => {
          const config: AiConfig = { ...s.config, [field]: value, channelMode: 'local' };
          if (field === 'channels') config.models = computeModels(config.channels);
          if (field === 'apiFormat') config.apiFormat = normalizeApiFormat(value);
          return { config };
        }),
      updateWebdavConfig: (field, value) => set((s) => ({ webdav: { ...s.webdav, [field]: value } })),
      openConfigDialog: (promptContinue = false, tab = 'channels') =>
        set({ isConfigOpen: true, configTab: tab, shouldPromptContinue: promptContinue }),
      setConfigDialogOpen: (open) => set({ isConfigOpen: open }),
      clearPromptContinue: () => set({ shouldPromptContinue: false }),
      applyCreditsChannel: (baseUrl, token, models) =>
        set((s) => {
          const config = applyCreditsChannel(s.config, baseUrl, token, models);
          return config === s.config ? s : { config };
        }),
      removeCreditsChannel: () =>
        set((s) => {
          const config = removeCreditsChannel(s.config);
          return config === s.config ? s : { config };
        }),
    }),
    {
      name: AI_CONFIG_STORE_KEY,
      version: 1,
      storage: localJSONStorage<StoredAiState>(),
      partialize: (s) => ({ config: s.config, webdav: s.webdav }),
      migrate: (persisted, version) => migrateAiState(persisted, version),
      merge: (persisted, current) => ({ ...current, ...loadAiState(persisted as StoredAiState | undefined) }),
    },
  ),
);

/** The configuration as every reader sees it. */
export function getAiConfig(): AiConfig {
  return { ...useAiConfigStore.getState().config, channelMode: 'local' };
}

export function useAiConfig(): AiConfig {
  return useAiConfigStore((s) => s.config);
}
