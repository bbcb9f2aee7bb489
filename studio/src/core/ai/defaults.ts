import { t } from '../i18n';
import type { AiConfig, ApiFormat, Capability, ProviderChannel, WebdavConfig } from './types';

export const DEFAULT_BASE_URLS: Record<ApiFormat, string> = {
  openai: 'https://api.openai.com',
  gemini: 'https://generativelanguage.googleapis.com',
  ark: 'https://ark.cn-beijing.volces.com/api/v3',
};

export const DEFAULT_CHANNEL_ID = 'default';
export const CREDITS_CHANNEL_ID = 'credits';

export const DEFAULT_MODEL_NAMES: Record<Capability, string> = {
  image: 'gpt-image-2',
  video: 'grok-imagine-video',
  text: 'gpt-5.5',
  audio: 'gpt-4o-mini-tts',
};

export const DEFAULT_MODEL_REFS: Record<Capability, string> = {
  image: `${DEFAULT_CHANNEL_ID}::${DEFAULT_MODEL_NAMES.image}`,
  video: `${DEFAULT_CHANNEL_ID}::${DEFAULT_MODEL_NAMES.video}`,
  text: `${DEFAULT_CHANNEL_ID}::${DEFAULT_MODEL_NAMES.text}`,
  audio: `${DEFAULT_CHANNEL_ID}::${DEFAULT_MODEL_NAMES.audio}`,
};

export const AUDIO_VOICES = [
  'alloy',
  'ash',
  'ballad',
  'coral',
  'echo',
  'fable',
  'nova',
  'onyx',
  'sage',
  'shimmer',
  'verse',
  'marin',
  'cedar',
] as const;

export const AUDIO_FORMATS = [
  { value: 'mp3', label: 'MP3' },
  { value: 'wav', label: 'WAV' },
  { value: 'opus', label: 'Opus' },
  { value: 'aac', label: 'AAC' },
  { value: 'flac', label: 'FLAC' },
  { value: 'pcm', label: 'PCM' },
] as const;

export const REASONING_EFFORTS = ['auto', 'low', 'medium', 'high', 'xhigh'] as const;

export function builtInDefaultChannel(): ProviderChannel {
  return {
    id: DEFAULT_CHANNEL_ID,
    name: t('config.channels.defaultName'),
    baseUrl: DEFAULT_BASE_URLS.openai,
    apiKey: '',
    apiFormat: 'openai',
    models: [
      { name: DEFAULT_MODEL_NAMES.image, capability: 'image' },
      { name: DEFAULT_MODEL_NAMES.video, capability: 'video' },
      { name: DEFAULT_MODEL_NAMES.text, capability: 'text' },
      { name: DEFAULT_MODEL_NAMES.audio, capability: 'audio' },
    ],
  };
}

export function defaultAiConfig(): AiConfig {
  return {
    channelMode: 'local',
    baseUrl: DEFAULT_BASE_URLS.openai,
    apiKey: '',
    apiFormat: 'openai',
    channels: [builtInDefaultChannel()],
    models: [DEFAULT_MODEL_REFS.image, DEFAULT_MODEL_REFS.video, DEFAULT_MODEL_REFS.text, DEFAULT_MODEL_REFS.audio],
    model: DEFAULT_MODEL_REFS.image,
    imageModel: DEFAULT_MODEL_REFS.image,
    videoModel: DEFAULT_MODEL_REFS.video,
    textModel: DEFAULT_MODEL_REFS.text,
    audioModel: DEFAULT_MODEL_REFS.audio,
    quality: 'auto',
    size: '1:1',
    background: '',
    count: '1',
    canvasImageCount: '1',
    videoSeconds: '6',
    vquality: '720',
    videoGenerateAudio: 'true',
    videoWatermark: 'false',
    audioVoice: 'alloy',
    audioFormat: 'mp3',
    audioSpeed: '1',
    audioInstructions: '',
    systemPrompt: '',
    reasoningEffort: 'auto',
  };
}

export function defaultWebdavConfig(): WebdavConfig {
  return { url: '', username: '', password: '', directory: 'skyloom', lastSyncedAt: '' };
}
