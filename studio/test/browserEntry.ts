// Bundled by the browser tests and injected into the page the real host
// serves, so the storage and provider code runs against chromium's own
// IndexedDB, localStorage and network without test hooks in the product.
export { getImageBlob, resolveImageUrl, uploadImage, deleteStoredImages } from '../src/core/storage/imageFiles';
export { createAppStateStorage } from '../src/core/persist/appStateStorage';
export { listProviderModels } from '../src/core/ai/listProviderModels';
