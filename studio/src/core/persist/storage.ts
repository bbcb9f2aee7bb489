import { createJSONStorage, type PersistStorage } from 'zustand/middleware';

/**
 * localStorage for persisted stores; undefined when the browser refuses it,
 * which makes the persist middleware run the store in memory and warn.
 */
export function localJSONStorage<S>(): PersistStorage<S> | undefined {
  return createJSONStorage<S>(() => {
    const storage = globalThis.localStorage;
    // Touching the storage throws in profiles where it is disabled.
    storage.getItem('skyloom:probe');
    return storage;
  });
}
