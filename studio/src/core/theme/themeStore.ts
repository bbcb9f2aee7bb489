import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { localJSONStorage } from '../persist/storage';
import { THEME_STORE_KEY, type Theme } from './themeBoot';

interface ThemeState {
  theme: Theme;
  setTheme: (theme: Theme) => void;
}

type PersistedTheme = Pick<ThemeState, 'theme'>;

export const useThemeStore = create<ThemeState>()(
  persist<ThemeState, [], [], PersistedTheme>(
    (set) => ({
      theme: 'dark',
      setTheme: (theme) => set({ theme: theme === 'light' ? 'light' : 'dark' }),
    }),
    {
      name: THEME_STORE_KEY,
      version: 1,
      storage: localJSONStorage<PersistedTheme>(),
      partialize: (s): PersistedTheme => ({ theme: s.theme }),
      // Version 0 profiles stored "light" by default; they open dark.
      migrate: (persisted, version) => (version < 1 ? { theme: 'dark' } : (persisted as PersistedTheme)),
      merge: (persisted, current) => {
        const stored = (persisted ?? {}) as Partial<PersistedTheme>;
        return { ...current, theme: stored.theme === 'light' ? 'light' : 'dark' };
      },
    },
  ),
);
