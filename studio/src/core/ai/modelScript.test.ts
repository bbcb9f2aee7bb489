import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { defaultAiConfig } from './defaults';
import { poll, runModelScript, scriptUrl, sleep } from './modelScript';
import { SCRIPT_TEMPLATES } from './scriptTemplates';
import type { AiConfig } from './types';

interface Seen {
  method?: string;
  url?: string;
  headers: http.IncomingHttpHeaders;
  body: string;
}

let server: http.Server;
let origin = '';
const seen: Seen[] = [];
let videoPolls = 0;

beforeAll(async () => {
  server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      seen.push({ method: req.method, url: req.url, headers: req.headers, body });
      res.setHeader('Content-Type', 'application/json');
      if (req.url?.startsWith('/v1/videos/')) {
        videoPolls += 1;
        res.end(JSON.stringify(videoPolls < 2 ? { status: 'in_progress' } : { status: 'completed', video_url: 'https://v/1.mp4' }));
      } else if (req.url === '/v1/videos') {
        res.end(JSON.stringify({ id: 'vid1' }));
      } else if (req.url === '/v1/responses') {
        res.end(JSON.stringify({ output: [{ content: [{ text: 'Hel' }, { text: 'lo' }] }] }));
      } else if (req.url === '/fail') {
        res.statusCode = 500;
        res.end(JSON.stringify({ error: 'nope' }));
      } else {
        res.end(JSON.stringify({ ok: true, url: req.url }));
      }
    });
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((r) => server.close(() => r())));

const config = (over: Partial<AiConfig> = {}): AiConfig => ({
  ...defaultAiConfig(),
  baseUrl: origin,
  apiKey: 'sk-s',
  model: 'bare-model',
  ...over,
});

describe('scriptUrl', () => {
  it.each([
    ['https://api.example.com', 'HTTPS://other.example.com/x', 'HTTPS://other.example.com/x'],
    ['https://api.example.com', 'http://other.example.com/x', 'http://other.example.com/x'],
    ['https://api.example.com', '/images/generations', 'https://api.example.com/v1/images/generations'],
    ['https://api.example.com/v1', 'models', 'https://api.example.com/v1/models'],
    ['https://ark.example.com/api/v3', 'contents/tasks', 'https://ark.example.com/api/v3/contents/tasks'],
  ])('%s joined with %s', (base, path, expected) => {
    expect(scriptUrl(base, path)).toBe(expected);
  });
});

describe('poll and sleep', () => {
  it('returns the first value other than null, undefined or false', async () => {
    const replies = [null, undefined, false, 0, 'late'];
    const send = vi.fn(() => replies.shift());
    expect(await poll(send, (r) => r, { intervalMs: 0 })).toBe(0);
    expect(send).toHaveBeenCalledTimes(4);
  });

  it('with a time limit of 0 ms calls the sender once, then times out', async () => {
    const send = vi.fn(() => null);
    await expect(poll(send, (r) => r, { timeoutMs: 0, intervalMs: 10 })).rejects.toThrow(
      '插件轮询超时，请检查调用脚本或稍后重试',
    );
    expect(send).toHaveBeenCalledTimes(1);
  });

  it('counts the time limit from the start', async () => {
    let clock = 0;
    const send = vi.fn(() => {
      clock += 1000;
      return null;
    });
    await expect(poll(send, (r) => r, { timeoutMs: 2500, intervalMs: 0 }, undefined, () => clock)).rejects.toThrow();
    expect(send).toHaveBeenCalledTimes(3);
  });

  it('stops with an abort error when aborted, before and while waiting', async () => {
    const before = new AbortController();
    before.abort();
    const send = vi.fn(() => null);
    await expect(poll(send, (r) => r, {}, before.signal)).rejects.toMatchObject({ name: 'AbortError' });
    expect(send).not.toHaveBeenCalled();

    const during = new AbortController();
    const waiting = poll(() => null, (r) => r, { intervalMs: 60_000 }, during.signal);
    setTimeout(() => during.abort(), 5);
    await expect(waiting).rejects.toMatchObject({ name: 'AbortError' });

    const nap = new AbortController();
    const napping = sleep(60_000, nap.signal);
    nap.abort();
    await expect(napping).rejects.toMatchObject({ name: 'AbortError' });
  });
});

describe('runModelScript', () => {
  it('passes the fifteen parameters in order', async () => {
    const onDelta = vi.fn();
    const signal = new AbortController().signal;
    const result = (await runModelScript({
      capability: 'text',
      script: `onDelta('x'); return [prompt, images, messages, params, model, baseUrl, apiKey, systemPrompt,
        reasoningEffort, typeof http.post, typeof request, typeof poll, typeof sleep, signal instanceof AbortSignal,
        typeof onDelta, this === undefined];`,
      config: config({ systemPrompt: 'sys', reasoningEffort: 'high' }),
      prompt: 'p',
      images: ['data:i'],
      messages: [{ role: 'user', content: 'hi' }],
      params: { size: '1:1' },
      signal,
      onDelta,
    })) as unknown[];
    expect(result).toEqual([
      'p',
      ['data:i'],
      [{ role: 'user', content: 'hi' }],
      { size: '1:1' },
      'bare-model',
      origin,
      'sk-s',
      'sys',
      'high',
      'function',
      'function',
      'function',
      'function',
      true,
      'function',
      true,
    ]);
    expect(onDelta).toHaveBeenCalledWith('x');
  });

  it('gives empty defaults for missing inputs', async () => {
    const result = await runModelScript({
      capability: 'image',
      script: 'return [prompt, images, messages, params, systemPrompt];',
      config: config(),
    });
    expect(result).toEqual(['', [], [], {}, '']);
  });

  it('sends http requests with the key, JSON type and caller overrides', async () => {
    seen.length = 0;
    await runModelScript({
      capability: 'image',
      script: `await http.post('/images/generations', { a: 1 }, { params: { q: 'v' } });
        await http.post('x', { b: 2 }, { headers: { Authorization: 'Custom', 'Content-Type': 'text/plain' } });
        await http.get('models');
        await request({ method: 'POST', url: '/raw', data: 'plain' });
        return http.url('/y');`,
      config: config(),
    });
    expect(seen.map((s) => [s.method, s.url])).toEqual([
      ['POST', '/v1/images/generations?q=v'],
      ['POST', '/v1/x'],
      ['GET', '/v1/models'],
      ['POST', '/v1/raw'],
    ]);
    expect(seen[0].headers).toMatchObject({ authorization: 'Bearer sk-s', 'content-type': 'application/json' });
    expect(JSON.parse(seen[0].body)).toEqual({ a: 1 });
    expect(seen[1].headers).toMatchObject({ authorization: 'Custom', 'content-type': 'text/plain' });
    expect(seen[2].headers.authorization).toBe('Bearer sk-s');
    expect(seen[3].headers.authorization).toBeUndefined();
  });

  it.each([
    ['a thrown error', 'throw new Error("bad input")', '模型调用脚本执行失败：bad input'],
    ['a syntax error', 'return (', /^模型调用脚本执行失败：/],
    ['a failed request', "await http.get('http://' + baseUrl.slice(7) + '/fail')", /^模型调用脚本执行失败：.*500/],
    ['a poll time-out', 'return poll(() => null, (r) => r, { timeoutMs: 0 })', '模型调用脚本执行失败：插件轮询超时，请检查调用脚本或稍后重试'],
  ])('wraps %s', async (_, script, message) => {
    await expect(runModelScript({ capability: 'text', script, config: config() })).rejects.toThrow(message);
  });

  it('lets an abort through unchanged', async () => {
    const controller = new AbortController();
    const running = runModelScript({ capability: 'video', script: 'await sleep(60000);', config: config(), signal: controller.signal });
    controller.abort();
    await expect(running).rejects.toMatchObject({ name: 'AbortError' });
  });

  it('returns before polling without waiting', async () => {
    const started = Date.now();
    expect(await runModelScript({ capability: 'video', script: 'return "done"; await poll(() => null, () => null);', config: config() })).toBe('done');
    expect(Date.now() - started).toBeLessThan(1000);
  });
});

describe('script templates', () => {
  it('the OpenAI video template posts, polls until completed and returns the URL', async () => {
    seen.length = 0;
    videoPolls = 0;
    const code = SCRIPT_TEMPLATES.video[0].code.replace('intervalMs: 2500', 'intervalMs: 1');
    const result = await runModelScript({
      capability: 'video',
      script: code,
      config: config({ model: 'sora-2' }),
      prompt: 'a cat',
      params: { seconds: '8' },
    });
    expect(result).toEqual({ url: 'https://v/1.mp4' });
    expect(JSON.parse(seen[0].body)).toEqual({ model: 'sora-2', prompt: 'a cat', seconds: '8' });
    expect(seen.slice(1).every((s) => s.url === '/v1/videos/vid1')).toBe(true);
  });

  it('the OpenAI text template joins output texts and pushes them once', async () => {
    seen.length = 0;
    const onDelta = vi.fn();
    const result = await runModelScript({
      capability: 'text',
      script: SCRIPT_TEMPLATES.text[0].code,
      config: config({ model: 'gpt-5.5', reasoningEffort: 'low' }),
      messages: [{ role: 'user', content: 'hi' }],
      onDelta,
    });
    expect(result).toBe('Hello');
    expect(onDelta).toHaveBeenCalledTimes(1);
    expect(JSON.parse(seen[0].body)).toEqual({
      model: 'gpt-5.5',
      input: [{ role: 'user', content: 'hi' }],
      reasoning: { effort: 'low' },
    });
    expect(seen[0].headers.authorization).toBe('Bearer sk-s');
  });

  it('every template compiles', async () => {
    for (const templates of Object.values(SCRIPT_TEMPLATES)) {
      for (const template of templates) {
        // A template that does not parse would fail with the syntax message before any request.
        const AsyncFunction = Object.getPrototypeOf(async () => {}).constructor;
        expect(() => new AsyncFunction('prompt', template.code)).not.toThrow();
      }
    }
  });
});
