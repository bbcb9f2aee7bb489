import type { Capability } from './types';

// The lists are tried in this order and the first hit wins, so "sora-audio" is video.
const KEYWORDS: [Capability, string[]][] = [
  ['video', ['seedance', 'video', 'sora', 'veo', 'kling', 'wan', 'hailuo']],
  ['audio', ['audio', 'tts', 'speech', 'voice', 'music', 'sound']],
  [
    'image',
    ['seedream', 'gpt-image', 'image', 'dall-e', 'dalle', 'imagen', 'flux', 'sdxl', 'stable-diffusion', 'midjourney'],
  ],
];

export function inferCapability(modelName: string): Capability {
  const name = (modelName ?? '').toLowerCase();
  for (const [capability, words] of KEYWORDS) {
    if (words.some((word) => name.includes(word))) return capability;
  }
  return 'text';
}

export function isCapability(value: unknown): value is Capability {
  return value === 'image' || value === 'video' || value === 'text' || value === 'audio';
}
