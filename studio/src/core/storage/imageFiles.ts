import { nanoid } from 'nanoid';
import { t } from '../i18n';
import { OBJECT_STORES, objectStore } from '../persist/db';
import { blobFromSource, blobToDataUrl } from './blobs';
import { measureImage } from './measureImage';

export const IMAGE_KEY_PREFIX = 'image:';

export interface UploadedImage {
  url: string;
  storageKey: string;
  width: number;
  height: number;
  bytes: number;
  mimeType: string;
}

export interface ImageRef {
  dataUrl?: string;
  storageKey?: string;
  url?: string;
}

const store = () => objectStore(OBJECT_STORES.imageFiles);
const urlCache = new Map<string, string>();

function cacheUrl(key: string, blob: Blob): string {
  const old = urlCache.get(key);
  if (old) URL.revokeObjectURL(old);
  const url = URL.createObjectURL(blob);
  urlCache.set(key, url);
  return url;
}

export async function uploadImage(source: Blob | string): Promise<UploadedImage> {
  const blob = await blobFromSource(source);
  const storageKey = IMAGE_KEY_PREFIX + nanoid();
  await store().setItem(storageKey, blob);
  const url = cacheUrl(storageKey, blob);
  const measured = await measureImage(url);
  return {
    url,
    storageKey,
    width: measured.width,
    height: measured.height,
    bytes: blob.size,
    mimeType: blob.type || measured.mimeType,
  };
}

export async function getImageBlob(storageKey: string): Promise<Blob | null> {
  if (!storageKey) return null;
  const value = await store().getItem<Blob>(storageKey);
  return value ?? null;
}

export async function resolveImageUrl(storageKey: string | undefined, fallback = ''): Promise<string> {
  if (!storageKey) return fallback;
  const cached = urlCache.get(storageKey);
  if (cached) return cached;
  const blob = await getImageBlob(storageKey);
  return blob ? cacheUrl(storageKey, blob) : fallback;
}

export async function setImageBlob(storageKey: string, blob: Blob): Promise<string> {
  await store().setItem(storageKey, blob);
  return cacheUrl(storageKey, blob);
}

export async function imageToDataUrl(ref: ImageRef): Promise<string> {
  if (ref.dataUrl) return ref.dataUrl;
  const url = ref.storageKey ? await resolveImageUrl(ref.storageKey, ref.url ?? '') : (ref.url ?? '');
  if (!url || url.startsWith('data:')) return url;
  try {
    return await blobToDataUrl(await blobFromSource(url));
  } catch {
    throw new Error(t('common.imageReadFailed'));
  }
}

export async function deleteStoredImages(keys: Iterable<string>): Promise<void> {
  for (const key of new Set(keys)) {
    const url = urlCache.get(key);
    if (url) URL.revokeObjectURL(url);
    urlCache.delete(key);
    await store().removeItem(key);
  }
}

/** Every "image:" storage key anywhere inside a value. */
export function collectImageStorageKeys(value: unknown, found = new Set<string>()): Set<string> {
  collectKeys(value, (key) => key.startsWith(IMAGE_KEY_PREFIX), found, new WeakSet());
  return found;
}

export function collectKeys(
  value: unknown,
  accept: (key: string) => boolean,
  found: Set<string>,
  seen: WeakSet<object>,
): void {
  if (!value || typeof value !== 'object' || seen.has(value)) return;
  seen.add(value);
  if (Array.isArray(value)) {
    for (const item of value) collectKeys(item, accept, found, seen);
    return;
  }
  for (const [field, item] of Object.entries(value)) {
    if (field === 'storageKey' && typeof item === 'string' && accept(item)) found.add(item);
    else collectKeys(item, accept, found, seen);
  }
}

async function allValues(storeName: string): Promise<unknown[]> {
  const values: unknown[] = [];
  await objectStore(storeName).iterate((value) => {
    values.push(value);
  });
  return values;
}

/**
 * Deletes every stored image that neither the given records nor the image and
 * video logs still reference.
 */
export async function cleanupUnusedImages(extraRecords: unknown[] = []): Promise<string[]> {
  const inUse = collectImageStorageKeys(extraRecords);
  for (const logStore of [OBJECT_STORES.imageLogs, OBJECT_STORES.videoLogs]) {
    collectImageStorageKeys(await allValues(logStore), inUse);
  }
  const unused = (await store().keys()).filter((key) => !inUse.has(key));
  await deleteStoredImages(unused);
  return unused;
}
