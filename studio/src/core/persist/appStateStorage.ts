import type { StateStorage } from 'zustand/middleware';
import { OBJECT_STORES, objectStore } from './db';

interface KeyValue {
  getItem(key: string): Promise<unknown>;
  setItem(key: string, value: unknown): Promise<unknown>;
  removeItem(key: string): Promise<void>;
}

/**
 * Storage of the stores kept in "app_state". Each operation that the IndexedDB
 * wrapper fails goes to localStorage under the same key instead, so profiles
 * without IndexedDB keep their canvases, assets and plugins.
 */
export function createAppStateStorage(
  primary: () => KeyValue = () => objectStore(OBJECT_STORES.appState),
  fallback: () => Storage | undefined = () => globalThis.localStorage,
): StateStorage {
  return {
    async getItem(key) {
      try {
        const value = await primary().getItem(key);
        if (value === null || value === undefined) return null;
        return typeof value === 'string' ? value : JSON.stringify(value);
      } catch {
        return fallback()?.getItem(key) ?? null;
      }
    },
    async setItem(key, value) {
      try {
        await primary().setItem(key, value);
      } catch {
        fallback()?.setItem(key, value);
      }
    },
    async removeItem(key) {
      try {
        await primary().removeItem(key);
      } catch {
        fallback()?.removeItem(key);
      }
    },
  };
}

export const appStateStorage = createAppStateStorage();
