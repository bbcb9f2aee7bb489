import axios from 'axios';
import { t } from '../i18n';
import { DEFAULT_BASE_URLS } from './defaults';
import { describeRequestError, isAbortError } from './requestError';
import { bearerHeaders, buildApiUrl, buildGeminiUrl, geminiHeaders } from './urls';
import type { ProviderChannel } from './types';

interface GeminiModelsReply {
  models?: { name?: unknown }[];
  error?: { message?: unknown };
  promptFeedback?: { blockReason?: unknown };
}

interface OpenAIModelsReply {
  data?: { id?: unknown }[];
}

function sortNames(names: unknown[]): string[] {
  return names
    .filter((n): n is string => typeof n === 'string' && n.trim() !== '')
    .map((n) => n.trim())
    .sort((a, b) => a.localeCompare(b));
}

/** The model names a provider reports for a channel ("拉取模型列表"). */
export async function listProviderModels(channel: ProviderChannel, signal?: AbortSignal): Promise<string[]> {
  const fallback = t('requestError.modelsFailed');
  try {
    if (channel.apiFormat === 'gemini') {
      const url = buildGeminiUrl({ baseUrl: channel.baseUrl || DEFAULT_BASE_URLS.gemini });
      const { data } = await axios.get<GeminiModelsReply>(url, { headers: geminiHeaders(channel.apiKey), signal });
      const errorMessage = data?.error?.message;
      if (typeof errorMessage === 'string' && errorMessage) throw new Error(errorMessage);
      const blocked = data?.promptFeedback?.blockReason;
      if (typeof blocked === 'string' && blocked) throw new Error(blocked);
      return sortNames((Array.isArray(data?.models) ? data.models : []).map((m) => (typeof m?.name === 'string' ? m.name.replace(/^models\//, '') : '')));
    }
    const base = channel.baseUrl || DEFAULT_BASE_URLS[channel.apiFormat] || DEFAULT_BASE_URLS.openai;
    const { data } = await axios.get<OpenAIModelsReply>(buildApiUrl(base, '/models'), {
      headers: bearerHeaders(channel.apiKey),
      signal,
    });
    return sortNames((Array.isArray(data?.data) ? data.data : []).map((m) => m?.id));
  } catch (error) {
    if (isAbortError(error)) throw error;
    throw new Error(describeRequestError(error, fallback), { cause: error });
  }
}
