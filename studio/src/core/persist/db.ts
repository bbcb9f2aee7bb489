import localforage from 'localforage';

export const DB_NAME = 'skyloom';

export const OBJECT_STORES = {
  appState: 'app_state',
  imageFiles: 'image_files',
  mediaFiles: 'media_files',
  imageLogs: 'image_generation_logs',
  videoLogs: 'video_generation_logs',
  generationLogs: 'generation_logs',
  promptCache: 'prompt_cache',
} as const;

const instances = new Map<string, LocalForage>();

/**
 * Key-value access to one object store of the "skyloom" database. The wrapper
 * creates a missing store on first use by raising the database version.
 */
export function objectStore(storeName: string): LocalForage {
  let instance = instances.get(storeName);
  if (!instance) {
    // IndexedDB only: the wrapper's own localStorage driver would keep the
    // records under other names, and "app_state" falls back by itself.
    instance = localforage.createInstance({ name: DB_NAME, storeName, driver: localforage.INDEXEDDB });
    instances.set(storeName, instance);
  }
  return instance;
}
