import { describe, expect, it } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { formatBytes, measureDatabase, usagePercent, valueSize } from './storageUsage';

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 * 1024 - 1, '1024.0 KB'],
    [1024 * 1024, '1.0 MB'],
    [5.25 * 1024 * 1024, '5.3 MB'],
    [1024 ** 3, '1.00 GB'],
    [2.345 * 1024 ** 3, '2.35 GB'],
  ])('%d bytes is %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe('usagePercent', () => {
  it.each([
    [50, 200, 25],
    [1, 3, 33.33],
    [500, 100, 100],
    [10, 0, 0],
  ])('%d of %d is %d %%', (usage, quota, percent) => {
    expect(usagePercent(usage, quota)).toBe(percent);
  });
});

describe('valueSize', () => {
  it.each([
    ['a Blob', new Blob(['12345']), 5],
    ['an ArrayBuffer', new ArrayBuffer(7), 7],
    ['a typed view', new Uint16Array(4), 8],
    ['a UTF-8 text', '图片', 6],
    ['a record as JSON', { a: 1 }, 7],
  ])('of %s', (_, value, size) => {
    expect(valueSize(value)).toBe(size);
  });
});

function openWith(factory: IDBFactory, stores: Record<string, [string, unknown][]>): Promise<void> {
  return new Promise((resolve, reject) => {
    const req = factory.open('skyloom', 3);
    req.onupgradeneeded = () => {
      for (const name of Object.keys(stores)) req.result.createObjectStore(name);
    };
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const db = req.result;
      const names = Object.keys(stores);
      if (names.length === 0) {
        db.close();
        return resolve();
      }
      const tx = db.transaction(names, 'readwrite');
      for (const [name, rows] of Object.entries(stores)) {
        for (const [key, value] of rows) tx.objectStore(name).put(value, key);
      }
      tx.oncomplete = () => {
        db.close();
        resolve();
      };
    };
  });
}

describe('measureDatabase', () => {
  it('shows a database without object stores as empty', async () => {
    const factory = new IDBFactory();
    await openWith(factory, {});
    expect(await measureDatabase(factory)).toEqual({ name: 'skyloom', version: 3, bytes: 0, stores: [] });
  });

  it('counts records per store and sorts the largest first', async () => {
    const factory = new IDBFactory();
    await openWith(factory, {
      app_state: [['skyloom:asset_store', '{"a":1}']],
      image_files: [
        ['image:1', new Uint8Array(100)],
        ['image:2', new Uint8Array(50)],
      ],
      prompt_cache: [],
    });
    const usage = await measureDatabase(factory);
    expect(usage.stores).toEqual([
      { name: 'image_files', count: 2, bytes: 150 },
      { name: 'app_state', count: 1, bytes: 7 },
      { name: 'prompt_cache', count: 0, bytes: 0 },
    ]);
    expect(usage.bytes).toBe(157);
  });
});
