import axios from 'axios';
import { t } from '../i18n';

const HTML_PREVIEW_CHARS = 80;

/** Finds the provider's own message in a reply body of any shape. */
export function findErrorMessage(value: unknown): string {
  if (value === null || value === undefined || value === '') return '';
  if (typeof value === 'string') {
    const trimmed = value.trim();
    if (!trimmed) return '';
    try {
      return findErrorMessage(JSON.parse(trimmed));
    } catch {
      if (/<[a-z!]/i.test(trimmed)) {
        return t('requestError.htmlPage', { preview: `${trimmed.slice(0, HTML_PREVIEW_CHARS)}...` });
      }
      return trimmed;
    }
  }
  if (typeof value !== 'object' || Array.isArray(value)) return '';
  const record = value as Record<string, unknown>;
  for (const field of ['msg', 'message', 'error', 'detail']) {
    const item = record[field];
    const nested = field === 'error' && !!item && typeof item === 'object' && !Array.isArray(item);
    const found = findErrorMessage(nested ? (item as Record<string, unknown>).message : item);
    if (found) return found;
  }
  return '';
}

export function isAbortError(error: unknown): boolean {
  if (axios.isCancel(error)) return true;
  const name = (error as { name?: unknown } | null)?.name;
  return name === 'AbortError' || name === 'CanceledError';
}

function statusMessage(status: number): string {
  if (status === 401 || status === 403) return t('requestError.auth');
  if (status === 429) return t('requestError.rateLimited');
  if (status === 404) return t('requestError.notFound');
  if (status === 502) return t('requestError.badGateway');
  if (status === 503) return t('requestError.busy');
  return t('requestError.httpStatus', { status });
}

/** The user's message for any failed provider request. */
export function describeRequestError(error: unknown, fallback: string): string {
  if (isAbortError(error)) return t('requestError.cancelled');
  if (axios.isAxiosError(error)) {
    const status = error.response?.status;
    if (!status) return fallback;
    return findErrorMessage(error.response?.data) || statusMessage(status);
  }
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return findErrorMessage(message) || message || fallback;
}
