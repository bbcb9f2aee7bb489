import { t } from '../i18n';
import { builtInDefaultChannel, CREDITS_CHANNEL_ID } from './defaults';
import { computeModels, findModel, makeModelRef, resolveModelRef } from './models';
import { normalizeModels } from './normalize';
import { CAPABILITIES, CAPABILITY_FIELD, type AiConfig, type Capability, type ProviderChannel } from './types';

function firstOfCapability(channels: ProviderChannel[], capability: Capability): string {
  for (const channel of channels) {
    const model = channel.models.find((m) => m.capability === capability);
    if (model) return makeModelRef(channel.id, model.name);
  }
  return '';
}

function sameChannels(a: ProviderChannel[], b: ProviderChannel[]): boolean {
  return (
    a.length === b.length &&
    a.every((x, i) => {
      const y = b[i];
      return (
        x.id === y.id &&
        x.name === y.name &&
        x.baseUrl === y.baseUrl &&
        x.apiKey === y.apiKey &&
        x.apiFormat === y.apiFormat &&
        x.models.length === y.models.length &&
        x.models.every((m, j) => {
          const n = y.models[j];
          return m.name === n.name && m.capability === n.capability && m.script === n.script && m.label === n.label;
        })
      );
    })
  );
}

function sameModelState(a: AiConfig, b: AiConfig): boolean {
  return (
    sameChannels(a.channels, b.channels) &&
    a.models.length === b.models.length &&
    a.models.every((ref, i) => ref === b.models[i]) &&
    CAPABILITIES.every((c) => a[CAPABILITY_FIELD[c]] === b[CAPABILITY_FIELD[c]])
  );
}

/**
 * Puts the credits gateway first in the channel list. Defaults that still name
 * a model of a keyed channel are kept; the rest move to the first model of
 * their capability. Returns the same object when nothing would change.
 */
export function applyCreditsChannel(config: AiConfig, baseUrl: string, token: string, models: unknown[]): AiConfig {
  const credits: ProviderChannel = {
    id: CREDITS_CHANNEL_ID,
    name: t('credits.channelName'),
    baseUrl: (baseUrl ?? '').trim(),
    apiKey: token ?? '',
    apiFormat: 'openai',
    models: normalizeModels(models),
  };
  const channels = [credits, ...config.channels.filter((c) => c.id !== CREDITS_CHANNEL_ID)];
  const next: AiConfig = { ...config, channels, models: computeModels(channels) };
  for (const capability of CAPABILITIES) {
    const field = CAPABILITY_FIELD[capability];
    const found = findModel(channels, config[field]);
    if (!found || !found.channel.apiKey.trim()) {
      next[field] = firstOfCapability(channels, capability) || config[field];
    }
  }
  next.model = next.imageModel || config.model;
  return sameModelState(config, next) && next.model === config.model ? config : next;
}

export function removeCreditsChannel(config: AiConfig): AiConfig {
  if (!config.channels.some((c) => c.id === CREDITS_CHANNEL_ID)) return config;
  let channels = config.channels.filter((c) => c.id !== CREDITS_CHANNEL_ID);
  if (channels.length === 0) channels = [builtInDefaultChannel()];
  const next: AiConfig = { ...config, channels, models: computeModels(channels) };
  for (const capability of CAPABILITIES) {
    const field = CAPABILITY_FIELD[capability];
    const resolved = resolveModelRef(config[field], channels);
    const found = resolved.includes('::') ? findModel(channels, resolved) : null;
    next[field] = found ? config[field] : firstOfCapability(channels, capability);
  }
  next.model = next.imageModel || firstOfCapability(channels, 'text');
  return next;
}
