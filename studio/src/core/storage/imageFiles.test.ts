import { beforeEach, describe, expect, it } from 'vitest';
import { OBJECT_STORES, objectStore } from '../persist/db';
import { createAppStateStorage } from '../persist/appStateStorage';
import {
  cleanupUnusedImages,
  collectImageStorageKeys,
  deleteStoredImages,
  getImageBlob,
  imageToDataUrl,
  resolveImageUrl,
  setImageBlob,
  uploadImage,
} from './imageFiles';

// 1×1 transparent PNG.
const PNG = Uint8Array.from(
  atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=='),
  (c) => c.charCodeAt(0),
);
const pngBlob = () => new Blob([PNG], { type: 'image/png' });

beforeEach(async () => {
  for (const name of [OBJECT_STORES.imageFiles, OBJECT_STORES.imageLogs, OBJECT_STORES.videoLogs]) {
    await objectStore(name).clear();
  }
});

describe('collectImageStorageKeys', () => {
  it('finds image keys at any depth and ignores other prefixes', () => {
    const project = {
      nodes: [
        { id: 'n1', data: { storageKey: 'image:aaa', url: 'blob:x' } },
        {
          id: 'n2',
          data: {
            metadata: {
              images: [{ storageKey: 'image:bbb' }, { storageKey: 'image:ccc' }, { storageKey: 'video:ddd' }],
            },
          },
        },
      ],
      storageKey: 'image:top',
      note: 'image:not-a-storage-key',
    };
    expect([...collectImageStorageKeys([project, { storageKey: 'audio:x' }])].sort()).toEqual([
      'image:aaa',
      'image:bbb',
      'image:ccc',
      'image:top',
    ]);
  });

  it('survives cycles and odd values', () => {
    const a: Record<string, unknown> = { storageKey: 'image:a' };
    a.self = a;
    expect([...collectImageStorageKeys([a, null, 3, 'x', { storageKey: 5 }])]).toEqual(['image:a']);
  });
});

describe('image file store', () => {
  it('stores an upload under a fresh key and measures it', async () => {
    const first = await uploadImage(pngBlob());
    const second = await uploadImage(pngBlob());
    expect(first.storageKey).toMatch(/^image:[A-Za-z0-9_-]{21}$/);
    expect(second.storageKey).not.toBe(first.storageKey);
    expect(first).toMatchObject({ bytes: PNG.length, mimeType: 'image/png' });
    expect(first.url).toMatch(/^blob:/);
    const stored = await getImageBlob(first.storageKey);
    expect(new Uint8Array(await stored!.arrayBuffer())).toEqual(PNG);
  });

  it('resolves keys to cached addresses, and to the fallback when nothing is stored', async () => {
    const { storageKey, url } = await uploadImage(pngBlob());
    expect(await resolveImageUrl(storageKey)).toBe(url);
    expect(await resolveImageUrl('image:missing', 'fallback')).toBe('fallback');
    expect(await resolveImageUrl('', 'fb')).toBe('fb');
    expect(await getImageBlob('image:missing')).toBeNull();
  });

  it('replaces the cached address when a blob is set again', async () => {
    const first = await setImageBlob('image:fixed', pngBlob());
    const second = await setImageBlob('image:fixed', new Blob([PNG, PNG], { type: 'image/png' }));
    expect(second).not.toBe(first);
    expect((await getImageBlob('image:fixed'))!.size).toBe(PNG.length * 2);
  });

  it('reads references into data URLs', async () => {
    const { storageKey } = await uploadImage(pngBlob());
    expect(await imageToDataUrl({ dataUrl: 'data:image/png;base64,AA' })).toBe('data:image/png;base64,AA');
    expect(await imageToDataUrl({ storageKey })).toMatch(/^data:image\/png;base64,iVBOR/);
    expect(await imageToDataUrl({ storageKey: 'image:missing', url: 'data:x' })).toBe('data:x');
    expect(await imageToDataUrl({})).toBe('');
    await expect(imageToDataUrl({ url: 'http://127.0.0.1:9/nothing.png' })).rejects.toThrow('读取图片失败');
  });

  it('deletes stored images and forgets their addresses', async () => {
    const { storageKey } = await uploadImage(pngBlob());
    await deleteStoredImages([storageKey, storageKey]);
    expect(await getImageBlob(storageKey)).toBeNull();
    expect(await resolveImageUrl(storageKey, 'gone')).toBe('gone');
  });

  it('cleans up only images that neither the records nor the logs reference', async () => {
    const keep = await uploadImage(pngBlob());
    const logged = await uploadImage(pngBlob());
    const videoLogged = await uploadImage(pngBlob());
    const orphan = await uploadImage(pngBlob());
    await objectStore(OBJECT_STORES.imageLogs).setItem('log1', { id: 'log1', images: [{ storageKey: logged.storageKey, url: '' }] });
    await objectStore(OBJECT_STORES.videoLogs).setItem('log2', { id: 'log2', reference: { storageKey: videoLogged.storageKey } });

    const removed = await cleanupUnusedImages([{ assets: [{ storageKey: keep.storageKey }] }]);

    expect(removed).toEqual([orphan.storageKey]);
    expect(await getImageBlob(orphan.storageKey)).toBeNull();
    for (const key of [keep.storageKey, logged.storageKey, videoLogged.storageKey]) {
      expect(await getImageBlob(key)).not.toBeNull();
    }
  });
});

describe('app_state storage adapter', () => {
  it('keeps texts in the object store and reads missing keys as null', async () => {
    const storage = createAppStateStorage();
    await storage.setItem('skyloom:asset_store', '{"state":{},"version":1}');
    expect(await storage.getItem('skyloom:asset_store')).toBe('{"state":{},"version":1}');
    expect(await objectStore(OBJECT_STORES.appState).getItem('skyloom:asset_store')).toBe('{"state":{},"version":1}');
    await storage.removeItem('skyloom:asset_store');
    expect(await storage.getItem('skyloom:asset_store')).toBeNull();
  });

  it('falls back to localStorage for every operation the wrapper fails', async () => {
    const broken = {
      getItem: () => Promise.reject(new Error('idb gone')),
      setItem: () => Promise.reject(new Error('idb gone')),
      removeItem: () => Promise.reject(new Error('idb gone')),
    };
    const storage = createAppStateStorage(() => broken);
    await storage.setItem('skyloom:canvas_store', 'canvas-json');
    expect(localStorage.getItem('skyloom:canvas_store')).toBe('canvas-json');
    expect(await storage.getItem('skyloom:canvas_store')).toBe('canvas-json');
    await storage.removeItem('skyloom:canvas_store');
    expect(localStorage.getItem('skyloom:canvas_store')).toBeNull();
  });
});
