export interface ImageMeasure {
  width: number;
  height: number;
  mimeType: string;
}

const MEASURE_TIMEOUT_MS = 3000;
const FALLBACK_SIDE = 1024;

export function mimeTypeOfUrl(url: string): string {
  const match = /^data:([^;,]+)[;,]/i.exec(url);
  return match ? match[1] : 'image/png';
}

/** Loads the image to read its natural size; gives up quietly after 3 s. */
export function measureImage(url: string): Promise<ImageMeasure> {
  const mimeType = mimeTypeOfUrl(url);
  const ImageCtor = globalThis.Image;
  if (typeof ImageCtor !== 'function') {
    return Promise.resolve({ width: FALLBACK_SIDE, height: FALLBACK_SIDE, mimeType });
  }
  return new Promise((resolve) => {
    const img = new ImageCtor();
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      resolve({
        width: img.naturalWidth || FALLBACK_SIDE,
        height: img.naturalHeight || FALLBACK_SIDE,
        mimeType,
      });
    };
    const timer = setTimeout(finish, MEASURE_TIMEOUT_MS);
    img.onload = finish;
    img.onerror = finish;
    img.src = url;
  });
}
