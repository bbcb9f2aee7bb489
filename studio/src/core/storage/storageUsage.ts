import { DB_NAME } from '../persist/db';

export interface StoreUsage {
  name: string;
  count: number;
  bytes: number;
}

export interface DatabaseUsage {
  name: string;
  version: number;
  bytes: number;
  stores: StoreUsage[];
}

export interface StorageUsage {
  usage: number;
  quota: number;
  database: DatabaseUsage;
}

const encoder = new TextEncoder();

export function valueSize(value: unknown): number {
  if (typeof Blob !== 'undefined' && value instanceof Blob) return value.size;
  if (value instanceof ArrayBuffer) return value.byteLength;
  if (ArrayBuffer.isView(value)) return value.byteLength;
  if (typeof value === 'string') return encoder.encode(value).length;
  try {
    return encoder.encode(JSON.stringify(value) ?? '').length;
  } catch {
    return 0;
  }
}

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;

export function formatBytes(bytes: number): string {
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${(bytes / KB).toFixed(1)} KB`;
  if (bytes < GB) return `${(bytes / MB).toFixed(1)} MB`;
  return `${(bytes / GB).toFixed(2)} GB`;
}

export function usagePercent(usage: number, quota: number): number {
  if (!quota || quota <= 0) return 0;
  return Math.min(100, Number(((usage / quota) * 100).toFixed(2)));
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

/** Walks every record of every object store of the database in one read-only transaction. */
export async function measureDatabase(factory: IDBFactory = indexedDB, name = DB_NAME): Promise<DatabaseUsage> {
  const db = await request(factory.open(name));
  try {
    const names = Array.from(db.objectStoreNames);
    const stores: StoreUsage[] = names.map((store) => ({ name: store, count: 0, bytes: 0 }));
    if (names.length > 0) {
      const tx = db.transaction(names, 'readonly');
      await Promise.all(
        stores.map(
          (entry) =>
            new Promise<void>((resolve, reject) => {
              const cursorReq = tx.objectStore(entry.name).openCursor();
              cursorReq.onerror = () => reject(cursorReq.error);
              cursorReq.onsuccess = () => {
                const cursor = cursorReq.result;
                if (!cursor) return resolve();
                entry.count += 1;
                entry.bytes += valueSize(cursor.value);
                cursor.continue();
              };
            }),
        ),
      );
    }
    stores.sort((a, b) => b.bytes - a.bytes);
    return { name: db.name, version: db.version, bytes: stores.reduce((sum, s) => sum + s.bytes, 0), stores };
  } finally {
    db.close();
  }
}

export async function readStorageUsage(): Promise<StorageUsage> {
  const estimate = (await navigator.storage?.estimate?.()) ?? {};
  const database = await measureDatabase();
  return { usage: estimate.usage ?? 0, quota: estimate.quota ?? 0, database };
}
