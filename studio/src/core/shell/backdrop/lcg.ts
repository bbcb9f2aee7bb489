export const LCG_SEED = 20261014;
const MULTIPLIER = 1664525;
const INCREMENT = 1013904223;
const MODULUS = 2 ** 32;

/** Deterministic values in [0, 1): the point field looks the same on every start. */
export function lcg(seed = LCG_SEED): () => number {
  let state = seed >>> 0;
  return () => {
    // The product stays below 2^53, so the arithmetic is exact.
    state = (MULTIPLIER * state + INCREMENT) % MODULUS;
    return state / MODULUS;
  };
}

/** The 8-second breathing curve shared by the dome and the points. */
export function pulse(seconds: number): number {
  return 0.78 * Math.sin((2 * Math.PI * seconds) / 8) + 0.22 * Math.sin((Math.PI * seconds) / 8 + 1.3);
}

export const RESOLUTION_SCALE = 0.72;
export const MAX_PIXEL_RATIO = 1.2;

export function drawingSize(width: number, height: number, devicePixelRatio: number): [number, number] {
  const scale = Math.min(devicePixelRatio || 1, MAX_PIXEL_RATIO) * RESOLUTION_SCALE;
  return [Math.max(1, Math.round(width * scale)), Math.max(1, Math.round(height * scale))];
}
