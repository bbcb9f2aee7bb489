import { t } from '../i18n';
import { DEFAULT_BASE_URLS, DEFAULT_CHANNEL_ID } from '../ai/defaults';
import { computeModels } from '../ai/models';
import { normalizeChannel } from '../ai/normalize';
import type { AiConfig } from '../ai/types';

const PARAM_NAMES = ['baseUrl', 'baseurl', 'apiKey', 'apikey'];

export interface DirectConfig {
  baseUrl?: string;
  apiKey?: string;
  /** The address without the four parameters, other parameters and fragment kept. */
  cleanedUrl: string;
}

export function readDirectConfig(href: string): DirectConfig | null {
  const url = new URL(href);
  const params = url.searchParams;
  if (!PARAM_NAMES.some((name) => params.has(name))) return null;
  const pick = (a: string, b: string) => (params.has(a) ? params.get(a)! : params.has(b) ? params.get(b)! : undefined);
  const baseUrl = pick('baseUrl', 'baseurl');
  const apiKey = pick('apiKey', 'apikey');
  for (const name of PARAM_NAMES) params.delete(name);
  return { baseUrl, apiKey, cleanedUrl: url.pathname + url.search + url.hash };
}

/** Writes the imported address and key into the first channel (creating "default" when there is none). */
export function applyDirectConfig(config: AiConfig, direct: Pick<DirectConfig, 'baseUrl' | 'apiKey'>): AiConfig {
  const values: { baseUrl?: string; apiKey?: string } = {};
  if (direct.baseUrl?.trim()) values.baseUrl = direct.baseUrl.trim();
  if (direct.apiKey !== undefined) values.apiKey = direct.apiKey;
  const channels = [...config.channels];
  if (channels.length === 0) {
    channels.push(
      normalizeChannel({
        id: DEFAULT_CHANNEL_ID,
        name: t('config.channels.defaultName'),
        apiFormat: 'openai',
        baseUrl: values.baseUrl || DEFAULT_BASE_URLS.openai,
        apiKey: values.apiKey ?? '',
      }),
    );
  } else {
    const first = channels[0];
    channels[0] = { ...first, ...values, baseUrl: values.baseUrl || first.baseUrl };
  }
  return { ...config, ...values, channels, models: computeModels(channels) };
}
