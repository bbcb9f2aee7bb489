import { defaultAiConfig } from './defaults';
import { computeModels } from './models';
import type { AiConfig, ProviderChannel } from './types';

/** A configuration with the given channels and everything else at its defaults. */
export function configWith(channels: ProviderChannel[], extra: Partial<AiConfig> = {}): AiConfig {
  return { ...defaultAiConfig(), channels, models: computeModels(channels), ...extra };
}

export const openaiChannel: ProviderChannel = {
  id: 'a',
  name: 'Alpha',
  baseUrl: 'https://a.example.com',
  apiKey: 'ka',
  apiFormat: 'openai',
  models: [
    { name: 'gpt-image-2', capability: 'image' },
    { name: 'gpt-5.5', capability: 'text', script: 'return "x";' },
    { name: 'shared', capability: 'text' },
  ],
};

export const geminiChannel: ProviderChannel = {
  id: 'g',
  name: 'Gee',
  baseUrl: 'https://g.example.com',
  apiKey: '',
  apiFormat: 'gemini',
  models: [
    { name: 'gemini-image', capability: 'image', label: 'Nano' },
    { name: 'shared', capability: 'image' },
    { name: 'veo-3', capability: 'video' },
  ],
};
