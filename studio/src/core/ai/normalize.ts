import { nanoid } from 'nanoid';
import { t } from '../i18n';
import { inferCapability, isCapability } from './capability';
import {
  AUDIO_FORMATS,
  AUDIO_VOICES,
  DEFAULT_BASE_URLS,
  DEFAULT_CHANNEL_ID,
  DEFAULT_MODEL_REFS,
  defaultAiConfig,
  defaultWebdavConfig,
} from './defaults';
import { bareModelName, computeModels, resolveModelRef } from './models';
import type { AiConfig, ApiFormat, ChannelModel, ProviderChannel, WebdavConfig } from './types';

type Loose = Record<string, unknown>;

function isObject(value: unknown): value is Loose {
  return !!value && typeof value === 'object' && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function normalizeApiFormat(value: unknown): ApiFormat {
  return value === 'gemini' || value === 'ark' ? value : 'openai';
}

export function normalizeAudioVoice(value: unknown): string {
  return (AUDIO_VOICES as readonly string[]).includes(text(value)) ? text(value) : 'alloy';
}

export function normalizeAudioFormat(value: unknown): string {
  return AUDIO_FORMATS.some((f) => f.value === value) ? text(value) : 'mp3';
}

export function normalizeAudioSpeed(value: unknown): string {
  const raw = typeof value === 'number' ? value : Number.parseFloat(text(value));
  if (!Number.isFinite(raw)) return '1';
  const rounded = Math.round(raw * 100) / 100;
  return String(Math.min(4, Math.max(0.25, rounded)));
}

/** Bare names and model records alike; blanks and repeats (first wins) are dropped. */
export function normalizeModels(entries: unknown): ChannelModel[] {
  if (!Array.isArray(entries)) return [];
  const seen = new Set<string>();
  const models: ChannelModel[] = [];
  for (const entry of entries) {
    let model: ChannelModel | null = null;
    if (typeof entry === 'string') {
      const name = entry.trim();
      model = { name, capability: inferCapability(name) };
    } else if (isObject(entry)) {
      const name = text(entry.name).trim();
      model = { name, capability: isCapability(entry.capability) ? entry.capability : inferCapability(name) };
      const script = text(entry.script).trim();
      const label = text(entry.label).trim();
      if (script) model.script = script;
      if (label) model.label = label;
    }
    if (!model || !model.name || seen.has(model.name)) continue;
    seen.add(model.name);
    models.push(model);
  }
  return models;
}

export function normalizeChannel(raw: unknown): ProviderChannel {
  const entry = isObject(raw) ? raw : {};
  const apiFormat = normalizeApiFormat(entry.apiFormat);
  return {
    id: text(entry.id).trim() || nanoid(),
    name: text(entry.name).trim() || t('config.channels.newName'),
    baseUrl: text(entry.baseUrl).trim() || DEFAULT_BASE_URLS[apiFormat],
    apiKey: text(entry.apiKey),
    apiFormat,
    models: normalizeModels(entry.models),
  };
}

export interface StoredAiState {
  config?: unknown;
  webdav?: unknown;
}

export interface AiState {
  config: AiConfig;
  webdav: WebdavConfig;
}

const DEFAULTED_WHEN_EMPTY = [
  'audioVoice',
  'audioFormat',
  'audioSpeed',
  'reasoningEffort',
  'videoSeconds',
  'vquality',
  'videoGenerateAudio',
  'videoWatermark',
  'canvasImageCount',
] as const;

function storedChannels(list: unknown[]): ProviderChannel[] {
  const channels: ProviderChannel[] = [];
  list.forEach((raw, index) => {
    // Entries that are not records cannot describe a channel; the rest still load.
    if (!isObject(raw)) return;
    const first = index === 0;
    channels.push(
      normalizeChannel({
        ...raw,
        id: text(raw.id).trim() || (first ? DEFAULT_CHANNEL_ID : `channel-${index + 1}`),
        name:
          text(raw.name).trim() ||
          (first ? t('config.channels.defaultName') : t('config.channels.indexedName', { index: index + 1 })),
      }),
    );
  });
  return channels;
}

/** The merge run after reading the stored record, and on a first start with nothing stored. */
export function loadAiState(stored: StoredAiState | null | undefined): AiState {
  const storedConfig = isObject(stored?.config) ? stored.config : {};
  const config = { ...defaultAiConfig(), ...storedConfig } as AiConfig;

  let channels = storedChannels(Array.isArray(storedConfig.channels) ? storedConfig.channels : []);
  if (channels.length === 0) {
    const apiFormat = normalizeApiFormat(config.apiFormat);
    channels = [
      normalizeChannel({
        id: DEFAULT_CHANNEL_ID,
        name: t('config.channels.defaultName'),
        apiFormat,
        baseUrl: text(config.baseUrl).trim() || DEFAULT_BASE_URLS[apiFormat],
        apiKey: text(config.apiKey),
        models: [config.model, config.imageModel, config.videoModel, config.textModel, config.audioModel].map((ref) =>
          bareModelName(text(ref)),
        ),
      }),
    ];
  }
  config.channels = channels;
  config.models = computeModels(channels);

  const resolve = (...choices: unknown[]) => {
    for (const choice of choices) {
      const ref = resolveModelRef(text(choice), channels);
      if (ref) return ref;
    }
    return '';
  };
  config.imageModel = resolve(config.imageModel, config.model);
  config.videoModel = resolve(config.videoModel);
  config.textModel = resolve(config.textModel, config.model);
  config.audioModel = resolve(config.audioModel, DEFAULT_MODEL_REFS.audio);

  const defaults = defaultAiConfig();
  for (const field of DEFAULTED_WHEN_EMPTY) {
    if (!text(config[field]).trim()) config[field] = defaults[field];
  }
  config.audioVoice = normalizeAudioVoice(config.audioVoice);
  config.audioFormat = normalizeAudioFormat(config.audioFormat);
  config.audioSpeed = normalizeAudioSpeed(config.audioSpeed);
  if (typeof config.audioInstructions !== 'string') config.audioInstructions = '';
  config.channelMode = 'local';
  config.apiFormat = normalizeApiFormat(config.apiFormat);

  const webdav = { ...defaultWebdavConfig(), ...(isObject(stored?.webdav) ? stored.webdav : {}) } as WebdavConfig;
  return { config, webdav };
}

/** Stored records older than version 1 defaulted new canvas nodes to three images. */
export function migrateAiState(persisted: unknown, version: number): StoredAiState {
  const stored = (isObject(persisted) ? persisted : {}) as StoredAiState;
  if (version < 1 && isObject(stored.config) && stored.config.canvasImageCount === '3') {
    return { ...stored, config: { ...stored.config, canvasImageCount: '1' } };
  }
  return stored;
}
