import axios, { type AxiosRequestConfig, type ResponseType } from 'axios';
import { t } from '../i18n';
import { isAbortError } from './requestError';
import { buildApiUrl } from './urls';
import type { AiConfig, Capability } from './types';

export interface ScriptMessage {
  role: string;
  content: unknown;
}

export interface ModelScriptInput {
  capability: Capability;
  script: string;
  config: AiConfig;
  prompt?: string;
  images?: string[];
  messages?: ScriptMessage[];
  params?: Record<string, unknown>;
  signal?: AbortSignal;
  onDelta?: (text: string) => void;
}

export interface HttpOptions {
  headers?: Record<string, string>;
  params?: Record<string, unknown>;
  responseType?: ResponseType;
}

export interface PollOptions {
  intervalMs?: number;
  timeoutMs?: number;
}

/** Names and order of the parameters a request script receives. */
export const SCRIPT_PARAMETERS = [
  'prompt',
  'images',
  'messages',
  'params',
  'model',
  'baseUrl',
  'apiKey',
  'systemPrompt',
  'reasoningEffort',
  'http',
  'request',
  'poll',
  'sleep',
  'signal',
  'onDelta',
] as const;

export function abortError(): Error {
  return new DOMException('The operation was aborted.', 'AbortError');
}

export function sleep(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(abortError());
    const onAbort = () => {
      clearTimeout(timer);
      reject(abortError());
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    }, Math.max(0, Number(ms) || 0));
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}

/** Repeats `send` until `extract` yields something; the time limit counts from the start. */
export async function poll<R, V>(
  send: () => R | Promise<R>,
  extract: (reply: R) => V | null | undefined | false | Promise<V | null | undefined | false>,
  options: PollOptions = {},
  signal?: AbortSignal,
  now: () => number = Date.now,
): Promise<V> {
  const intervalMs = options.intervalMs ?? 2500;
  const timeoutMs = options.timeoutMs ?? 300000;
  const started = now();
  for (;;) {
    if (signal?.aborted) throw abortError();
    const value = await extract(await send());
    if (value !== null && value !== undefined && value !== false) return value;
    if (now() - started >= timeoutMs) throw new Error(t('modelPlugin.pollTimeout'));
    await sleep(intervalMs, signal);
  }
}

/** Absolute addresses pass through; a relative path is joined to the channel like any endpoint. */
export function scriptUrl(baseUrl: string, path: string): string {
  const value = String(path ?? '');
  if (/^https?:/i.test(value)) return value;
  return buildApiUrl(baseUrl, value.startsWith('/') ? value : `/${value}`);
}

function isFormData(body: unknown): boolean {
  return typeof FormData !== 'undefined' && body instanceof FormData;
}

export function createScriptHttp(config: Pick<AiConfig, 'baseUrl' | 'apiKey'>, signal?: AbortSignal) {
  const client = axios.create();
  const send = async (method: 'GET' | 'POST', path: string, body: unknown, options: HttpOptions = {}) => {
    const headers: Record<string, string> = { Authorization: `Bearer ${config.apiKey}` };
    if (method === 'POST' && body !== undefined && !isFormData(body)) headers['Content-Type'] = 'application/json';
    const res = await client.request({
      method,
      url: scriptUrl(config.baseUrl, path),
      data: body,
      headers: { ...headers, ...options.headers },
      params: options.params,
      responseType: options.responseType ?? 'json',
      signal,
    });
    return res.data;
  };
  const http = {
    url: (path: string) => scriptUrl(config.baseUrl, path),
    post: (path: string, body?: unknown, options?: HttpOptions) => send('POST', path, body, options),
    get: (path: string, options?: HttpOptions) => send('GET', path, undefined, options),
  };
  const request = async (desc: AxiosRequestConfig & { url: string }) => {
    const res = await client.request({
      method: desc.method,
      url: scriptUrl(config.baseUrl, desc.url),
      headers: desc.headers,
      params: desc.params,
      data: desc.data,
      responseType: desc.responseType,
      signal,
    });
    return res.data;
  };
  return { http, request };
}

type ScriptFunction = (...args: unknown[]) => Promise<unknown>;

const AsyncFunction = Object.getPrototypeOf(async () => {}).constructor as new (...args: string[]) => ScriptFunction;

export function compileModelScript(script: string): ScriptFunction {
  return new AsyncFunction(...SCRIPT_PARAMETERS, `'use strict';\n${script}`);
}

/** Runs a model's request script in place of the built-in request. */
export async function runModelScript(input: ModelScriptInput): Promise<unknown> {
  const { config, signal } = input;
  try {
    const fn = compileModelScript(input.script);
    const { http, request } = createScriptHttp(config, signal);
    return await fn(
      input.prompt ?? '',
      input.images ?? [],
      input.messages ?? [],
      input.params ?? {},
      config.model,
      config.baseUrl,
      config.apiKey,
      config.systemPrompt ?? '',
      config.reasoningEffort,
      http,
      request,
      <R, V>(send: () => R, extract: (reply: R) => V, options?: PollOptions) => poll(send, extract, options, signal),
      (ms: number) => sleep(ms, signal),
      signal,
      input.onDelta ?? (() => {}),
    );
  } catch (error) {
    if (isAbortError(error) || signal?.aborted) throw error;
    const message = error instanceof Error ? error.message : String(error);
    throw new Error(t('modelPlugin.executionFailed', { message }), { cause: error });
  }
}
