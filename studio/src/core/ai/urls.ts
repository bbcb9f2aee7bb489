import { DEFAULT_BASE_URLS } from './defaults';
import type { ProviderChannel } from './types';

function trimSlashes(value: string): string {
  return value.trim().replace(/\/+$/, '');
}

const PLAN_SEGMENT = '/api/plan/v3';

/** Ark Agent Plan addresses are often pasted with an endpoint after the plan root. */
function cutPlanPath(base: string): string {
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    return base;
  }
  const at = url.pathname.toLowerCase().indexOf(PLAN_SEGMENT);
  if (at < 0) return base;
  const after = url.pathname.charAt(at + PLAN_SEGMENT.length);
  if (after !== '' && after !== '/') return base;
  return trimSlashes(url.origin + url.pathname.slice(0, at + PLAN_SEGMENT.length));
}

/** Address of an OpenAI-style or Ark endpoint; `path` begins with "/". */
export function buildApiUrl(baseUrl: string, path: string): string {
  const base = cutPlanPath(trimSlashes(baseUrl ?? ''));
  const lower = base.toLowerCase();
  if (lower.endsWith('/v1') || lower.endsWith('/api/v3') || lower.endsWith(PLAN_SEGMENT)) return base + path;
  return `${base}/v1${path}`;
}

export function buildGeminiUrl(channel: Pick<ProviderChannel, 'baseUrl'>, action?: { model: string; action: string }): string {
  let base = trimSlashes(channel.baseUrl || DEFAULT_BASE_URLS.gemini);
  const lower = base.toLowerCase();
  if (!lower.endsWith('/v1') && !lower.endsWith('/v1beta')) base += '/v1beta';
  if (!action) return `${base}/models`;
  const model = action.model.replace(/^models\//, '');
  return `${base}/models/${encodeURIComponent(model)}:${action.action}`;
}

export function geminiHeaders(apiKey: string): Record<string, string> {
  return { 'x-goog-api-key': apiKey, 'Content-Type': 'application/json' };
}

export function bearerHeaders(apiKey: string, contentType?: string): Record<string, string> {
  const headers: Record<string, string> = { Authorization: `Bearer ${apiKey}` };
  if (contentType) headers['Content-Type'] = contentType;
  return headers;
}
