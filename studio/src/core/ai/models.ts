import { t } from '../i18n';
import { DEFAULT_BASE_URLS, DEFAULT_CHANNEL_ID, DEFAULT_MODEL_REFS } from './defaults';
import { normalizeModels } from './normalize';
import { CAPABILITY_FIELD, type AiConfig, type Capability, type ChannelModel, type ProviderChannel } from './types';

const SEPARATOR = '::';

export interface ParsedRef {
  channelId: string | null;
  name: string;
}

/** Splits at the first "::"; a text without it is a bare model name. */
export function parseModelRef(ref: string): ParsedRef {
  const value = (ref ?? '').trim();
  const at = value.indexOf(SEPARATOR);
  if (at < 0) return { channelId: null, name: value };
  return { channelId: value.slice(0, at), name: value.slice(at + SEPARATOR.length) };
}

export function makeModelRef(channelId: string, name: string): string {
  return `${channelId}${SEPARATOR}${name}`;
}

export function bareModelName(ref: string): string {
  return parseModelRef(ref).name;
}

/** Every reference of every channel in display order, without blanks or repeats. */
export function computeModels(channels: ProviderChannel[]): string[] {
  const refs = new Set<string>();
  for (const channel of channels) {
    for (const model of channel.models) {
      if (model.name.trim()) refs.add(makeModelRef(channel.id, model.name));
    }
  }
  return [...refs];
}

interface FoundModel {
  channel: ProviderChannel;
  model: ChannelModel;
}

/** The channel and model a reference (or a bare name) points at. */
export function findModel(channels: ProviderChannel[], ref: string): FoundModel | null {
  const { channelId, name } = parseModelRef(ref);
  if (!name) return null;
  for (const channel of channels) {
    if (channelId !== null && channel.id !== channelId) continue;
    const model = channel.models.find((m) => m.name === name);
    if (model) return { channel, model };
    if (channelId !== null) return null;
  }
  return null;
}

export function resolveModelRef(choice: string | undefined | null, channels: ProviderChannel[]): string {
  const value = (choice ?? '').trim();
  if (!value) return '';
  const { channelId, name } = parseModelRef(value);
  const found = findModel(channels, value);
  if (channelId !== null) return found ? value : '';
  return found ? makeModelRef(found.channel.id, name) : value;
}

function legacyChannel(config: AiConfig): ProviderChannel {
  const legacyNames = [config.model, config.imageModel, config.videoModel, config.textModel, config.audioModel];
  return {
    id: DEFAULT_CHANNEL_ID,
    name: t('config.channels.defaultName'),
    baseUrl: (config.baseUrl ?? '').trim() || DEFAULT_BASE_URLS[config.apiFormat] || DEFAULT_BASE_URLS.openai,
    apiKey: config.apiKey ?? '',
    apiFormat: config.apiFormat,
    models: normalizeModels(legacyNames.map((ref) => bareModelName(ref ?? ''))),
  };
}

export function channelForModel(config: AiConfig, ref: string): ProviderChannel {
  const channels = config.channels ?? [];
  if (channels.length === 0) return legacyChannel(config);
  const { channelId, name } = parseModelRef(ref);
  if (channelId !== null) {
    const named = channels.find((c) => c.id === channelId);
    if (named) return named;
  } else if (name) {
    const having = channels.find((c) => c.models.some((m) => m.name === name));
    if (having) return having;
  }
  return channels[0];
}

/** A copy of the configuration pointed at the channel, key and bare model of `ref`. */
export function requestConfigFor(config: AiConfig, ref: string): AiConfig {
  const effective = (ref ?? '').trim() || config.model;
  const channel = channelForModel(config, effective);
  return {
    ...config,
    channelMode: 'local',
    model: bareModelName(effective),
    baseUrl: channel.baseUrl,
    apiKey: channel.apiKey,
    apiFormat: channel.apiFormat,
  };
}

export function modelsOfCapability(config: AiConfig, capability?: Capability): string[] {
  if (!capability) return config.models;
  const refs = new Set<string>();
  for (const channel of config.channels) {
    for (const model of channel.models) {
      if (model.capability === capability) refs.add(makeModelRef(channel.id, model.name));
    }
  }
  return [...refs];
}

export function modelScriptOf(config: AiConfig, ref: string): string {
  return findModel(config.channels, ref)?.model.script?.trim() ?? '';
}

function namesModelOf(config: AiConfig, ref: string, capability: Capability): boolean {
  return !!ref && findModel(config.channels, ref)?.model.capability === capability;
}

export function pickModelFor(config: AiConfig, ref: string, capability: Capability): string {
  if (namesModelOf(config, ref, capability)) return ref;
  const fallback = config[CAPABILITY_FIELD[capability]];
  if (namesModelOf(config, fallback, capability)) return fallback;
  return DEFAULT_MODEL_REFS[capability];
}

export function modelLabel(config: AiConfig, ref: string): string {
  const { channelId, name } = parseModelRef(ref);
  if (channelId === null) return ref;
  const found = findModel(config.channels, ref);
  return found?.model.label || name;
}

export function modelDisplayName(config: AiConfig, ref: string): string {
  const label = modelLabel(config, ref);
  const { channelId } = parseModelRef(ref);
  const channel = channelId === null ? undefined : config.channels.find((c) => c.id === channelId);
  return channel ? `${label}（${channel.name}）` : label;
}

export function isAiConfigReady(config: AiConfig, ref: string): boolean {
  if (!(ref ?? '').trim()) return false;
  const channel = channelForModel(config, ref);
  return !!channel.baseUrl.trim() && !!channel.apiKey.trim();
}
