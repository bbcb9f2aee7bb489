export type ApiFormat = 'openai' | 'gemini' | 'ark';
export type Capability = 'image' | 'video' | 'text' | 'audio';
export type ReasoningEffort = 'auto' | 'low' | 'medium' | 'high' | 'xhigh';

export interface ChannelModel {
  name: string;
  capability: Capability;
  script?: string;
  label?: string;
}

export interface ProviderChannel {
  id: string;
  name: string;
  baseUrl: string;
  apiKey: string;
  apiFormat: ApiFormat;
  models: ChannelModel[];
}

/** The studio's AI configuration; numbers and switches are texts. */
export interface AiConfig {
  channelMode: 'local';
  baseUrl: string;
  apiKey: string;
  apiFormat: ApiFormat;
  channels: ProviderChannel[];
  models: string[];
  model: string;
  imageModel: string;
  videoModel: string;
  textModel: string;
  audioModel: string;
  quality: string;
  size: string;
  background: string;
  count: string;
  canvasImageCount: string;
  videoSeconds: string;
  vquality: string;
  videoGenerateAudio: string;
  videoWatermark: string;
  audioVoice: string;
  audioFormat: string;
  audioSpeed: string;
  audioInstructions: string;
  systemPrompt: string;
  reasoningEffort: string;
}

export interface WebdavConfig {
  url: string;
  username: string;
  password: string;
  directory: string;
  lastSyncedAt: string;
}

export const CAPABILITIES: readonly Capability[] = ['image', 'video', 'text', 'audio'];

export const CAPABILITY_FIELD: Record<Capability, 'imageModel' | 'videoModel' | 'textModel' | 'audioModel'> = {
  image: 'imageModel',
  video: 'videoModel',
  text: 'textModel',
  audio: 'audioModel',
};
