import { afterEach, describe, expect, it } from 'vitest';
// @ts-expect-error the fake is plain JavaScript shared with the browser tests
import { startModelsProvider } from '../../../../tests/fakes/models-provider.mjs';
import { listProviderModels } from './listProviderModels';
import type { ProviderChannel } from './types';

interface Fake {
  url: string;
  requests: { path: string; headers: Record<string, string> }[];
  close(): Promise<void>;
}

let fake: Fake | null = null;
afterEach(async () => {
  await fake?.close();
  fake = null;
});

const channel = (over: Partial<ProviderChannel>): ProviderChannel => ({
  id: 'c',
  name: 'C',
  baseUrl: '',
  apiKey: 'sk-fake-models',
  apiFormat: 'openai',
  models: [],
  ...over,
});

describe('listProviderModels', () => {
  it('reads OpenAI `data[].id`, drops blanks and sorts', async () => {
    fake = (await startModelsProvider()) as Fake;
    const names = await listProviderModels(channel({ baseUrl: `${fake.url}/` }));
    expect(names).toEqual(['alpha-tts', 'gpt-image-2', 'sora-2', 'Zeta-chat']);
    expect(fake.requests[0]).toMatchObject({ path: '/v1/models' });
    expect(fake.requests[0].headers.authorization).toBe('Bearer sk-fake-models');
  });

  it('reads Gemini `models[].name` without the "models/" prefix', async () => {
    fake = (await startModelsProvider()) as Fake;
    const names = await listProviderModels(channel({ apiFormat: 'gemini', baseUrl: fake.url }));
    expect(names).toEqual(['gemini-2.5-flash-image', 'imagen-4', 'veo-3']);
    expect(fake.requests[0].path).toBe('/v1beta/models');
    expect(fake.requests[0].headers['x-goog-api-key']).toBe('sk-fake-models');
  });

  it.each([
    ['openai', 'a wrong key', {}, { apiKey: 'nope' }, 'Incorrect API key provided'],
    ['gemini', 'a wrong key', {}, { apiKey: 'nope' }, 'API key not valid. Please pass a valid API key.'],
    ['gemini', 'an error in a 200 reply', { geminiReply: { error: { message: 'quota gone' } } }, {}, 'quota gone'],
    ['gemini', 'a block reason', { geminiReply: { promptFeedback: { blockReason: 'SAFETY' } } }, {}, 'SAFETY'],
    ['openai', 'a bare 503', { status: 503 }, {}, '服务繁忙（503），请稍后重试'],
    ['openai', 'a 500 with a text body', { status: 500, statusBody: 'db down' }, {}, 'db down'],
  ] as const)('%s with %s fails with the reply text', async (apiFormat, _, options, over, message) => {
    fake = (await startModelsProvider(options)) as Fake;
    await expect(listProviderModels(channel({ apiFormat, baseUrl: fake.url, ...over }))).rejects.toThrow(message);
  });

  it('falls back to "读取模型失败" when nothing answers', async () => {
    await expect(listProviderModels(channel({ baseUrl: 'http://127.0.0.1:9' }))).rejects.toThrow('读取模型失败');
  });
});
