// The image generation proxy against the fake images endpoint.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startFakeImages, makePNG } from '../fakes/images.mjs';
import { isolatedEnv, logMessages } from '../support/host.mjs';
import { call, startCanvasHost, useFake } from './canvas-support.mjs';

const KEY = 'sk-canvas-secret-7Q9zXk2';

let host;
let fake;
let assetsDir;
const replies = []; // every reply text, to check the key never shows up in one

async function generate(json, { body } = {}) {
  const r = await call(host, '/api/generate', { method: 'POST', ...(body !== undefined ? { body } : { json }) });
  replies.push(r.text);
  return r;
}
const storedFiles = () => fs.readdirSync(assetsDir).sort();
const lastCall = () => fake.requests.at(-1);

before(async () => {
  fake = await startFakeImages({ apiKey: KEY });
  host = await startCanvasHost();
  assetsDir = path.join(host.dataRoot, 'assets');
});
after(async () => {
  await host?.stop();
  await fake?.close();
});

describe('before the endpoint is called', () => {
  test('method, body, prompt and key are checked in that order', async () => {
    const get = await call(host, '/api/generate');
    assert.deepEqual([get.status, get.data], [405, { error: '不支持的方法' }]);
    const cases = [
      { body: 'nope', status: 400, error: '请求体不是合法 JSON' },
      { body: '{"prompt": 1}', status: 400, error: '请求体不是合法 JSON' },
      { body: '{"prompt": "x", "n": 1.5}', status: 400, error: '请求体不是合法 JSON' },
      { body: '{}', status: 400, error: '提示词不能为空' },
      { body: '{"prompt": " \\u3000 "}', status: 400, error: '提示词不能为空' },
      { body: '{"prompt": "猫"}', status: 400, error: '尚未配置接口密钥，请先在设置里填写' },
    ];
    for (const c of cases) {
      const r = await generate(undefined, { body: c.body });
      assert.deepEqual([r.status, r.data], [c.status, { error: c.error }], c.body);
    }
    assert.equal(fake.requests.length, 0);
  });
});

describe('with the fake endpoint configured', () => {
  before(() => useFake(host, fake, KEY));
  beforeEach(() => fake.setMode('b64'));

  test('the payload follows the request and the settings', async () => {
    const base = { model: 'gpt-image-1', prompt: 'cat', size: '1024x1024', n: 1 };
    const cases = [
      { send: { prompt: '  cat ' }, want: base },
      { send: { prompt: 'cat', n: 0 }, want: base },
      { send: { prompt: 'cat', n: 5 }, want: base },
      { send: { prompt: 'cat', n: -1 }, want: base },
      { send: { prompt: 'cat', n: 4 }, want: { ...base, n: 4 } },
      { send: { prompt: 'cat', compression: 100 }, want: { ...base, output_compression: 100 } },
      { send: { prompt: 'cat', compression: 0 }, want: base },
      { send: { prompt: 'cat', compression: 101 }, want: base },
      { send: { prompt: 'cat', quality: '自动' }, want: base },
      { send: { prompt: 'cat', quality: '  ' }, want: base },
      { send: { prompt: 'cat', quality: ' high ' }, want: { ...base, quality: 'high' } },
      { send: { prompt: 'cat', quality: '高' }, want: { ...base, quality: '高' } },
      { send: { prompt: 'cat', transparent: true }, want: { ...base, background: 'transparent' } },
      { send: { prompt: 'cat', model: 'GPT-IMAGE-1.5' }, want: { ...base, model: 'GPT-IMAGE-1.5' } },
      { send: { prompt: 'cat', model: 'dall-e-3' }, want: { ...base, model: 'dall-e-3', response_format: 'b64_json' } },
      { send: { prompt: 'cat', size: 'auto' }, want: { ...base, size: 'auto' } },
      { send: { Prompt: 'cat', SIZE: '512x512' }, want: { ...base, size: '512x512' } },
    ];
    for (const c of cases) {
      const r = await generate(c.send);
      assert.equal(r.status, 200, JSON.stringify(c.send) + r.text);
      const sent = lastCall();
      assert.equal(sent.path, '/v1/images/generations');
      assert.equal(sent.headers.authorization, `Bearer ${KEY}`);
      assert.match(sent.headers['content-type'], /^application\/json/);
      assert.deepEqual(sent.body, c.want, JSON.stringify(c.send));
      assert.equal(r.data.model, c.want.model);
      assert.equal(r.data.size, c.want.size);
      assert.equal(r.data.images.length, c.want.n);
    }
  });

  test('Base64 images are stored under their SHA-1 and served back', async () => {
    const a = makePNG(4, 4, { rgb: [1, 2, 3] });
    const b = makePNG(4, 4, { rgb: [9, 8, 7] });
    fake.setMode('b64', { images: [a, b, a] });
    const r = await generate({ prompt: 'three' });
    assert.equal(r.status, 200);
    const [pa, pb, pa2] = r.data.images;
    assert.match(pa, /^\/assets\/[0-9a-f]{40}\.png$/);
    assert.notEqual(pa, pb);
    assert.equal(pa2, pa, 'the same bytes give the same path');
    for (const [p, bytes] of [[pa, a], [pb, b]]) {
      const served = await fetch(host.url + p.slice(1));
      assert.equal(served.status, 200);
      assert.deepEqual(Buffer.from(await served.arrayBuffer()), bytes);
      assert.deepEqual(fs.readFileSync(path.join(assetsDir, path.basename(p))), bytes);
    }
  });

  test('URL images are downloaded; failed downloads pass the remote URL through', async () => {
    const png = makePNG(3, 3);
    const webp = fake.addFile(png, 'image/webp');
    const untyped = fake.addFile(png, null);
    const missing = `${fake.origin}/files/none.png`;
    const unreachable = 'http://127.0.0.1:9/gone.png';
    fake.setMode('url', { urls: [webp, untyped, missing, unreachable] });
    const r = await generate({ prompt: 'urls' });
    assert.equal(r.status, 200);
    const name = (await import('node:crypto')).createHash('sha1').update(png).digest('hex');
    assert.deepEqual(r.data.images, [`/assets/${name}.webp`, `/assets/${name}.png`, missing, unreachable]);
    const log = logMessages(host.log());
    assert.ok(log.includes('下载图片失败: HTTP 404'), log.join('\n'));
    assert.ok(log.some((l) => l.startsWith('下载图片失败: ') && l.includes('127.0.0.1:9')), log.join('\n'));

    fake.setMode('url-no-type');
    const plain = await generate({ prompt: 'one', n: 2 });
    assert.equal(plain.status, 200);
    assert.equal(plain.data.images.length, 2);
    for (const p of plain.data.images) assert.match(p, /^\/assets\/[0-9a-f]{40}\.png$/);
    assert.equal(fake.downloads.at(-1).headers.authorization, undefined, 'downloads carry no key');
  });

  test('provider failures: status, text, and nothing stored', async () => {
    const before = storedFiles();
    const text1000 = 'E'.repeat(1000);
    const cases = [
      { mode: 'error', opts: { status: 401, message: 'Incorrect API key provided' }, error: '生图接口报错: Incorrect API key provided' },
      { mode: 'raw', opts: { status: 200, body: { error: { message: '额度不足' }, data: [] } }, error: '生图接口报错: 额度不足' },
      { mode: 'non-json', opts: { status: 500, body: text1000 }, error: `生图接口返回非 JSON（HTTP 500）: ${'E'.repeat(300)}...` },
      { mode: 'non-json', opts: { status: 502, body: 'Bad gateway' }, error: '生图接口返回非 JSON（HTTP 502）: Bad gateway' },
      { mode: 'raw', opts: { status: 200, body: '' }, error: '生图接口返回非 JSON（HTTP 200）: ' },
      { mode: 'raw', opts: { status: 200, body: { data: 'x' } }, error: '生图接口返回非 JSON（HTTP 200）: {"data":"x"}' },
      { mode: 'raw', opts: { status: 503, body: { data: [], note: 'busy' } }, error: '生图接口 HTTP 503: {"data":[],"note":"busy"}' },
      { mode: 'empty', opts: {}, error: '生图接口没有返回任何图片' },
      { mode: 'raw', opts: { body: { data: [{ b64_json: 'not base64!' }, {}] } }, error: '生图接口没有返回任何图片' },
    ];
    for (const c of cases) {
      fake.setMode(c.mode, c.opts);
      const r = await generate({ prompt: 'fail' });
      assert.deepEqual([r.status, r.data], [502, { error: c.error }], `${c.mode} ${JSON.stringify(c.opts).slice(0, 80)}`);
    }
    assert.ok(logMessages(host.log()).includes('解码 b64 失败: illegal base64 data'));
    assert.deepEqual(storedFiles(), before);
  });

  test('an error status that still carries images succeeds', async () => {
    const png = makePNG(2, 2, { rgb: [5, 5, 5] });
    fake.setMode('raw', { status: 500, body: { data: [{ b64_json: png.toString('base64'), url: 'http://ignored.example/x.png' }] } });
    const r = await generate({ prompt: 'odd' });
    assert.equal(r.status, 200);
    assert.equal(r.data.images.length, 1);
    assert.match(r.data.images[0], /^\/assets\/[0-9a-f]{40}\.png$/);
  });

  test('a provider that never answers holds only its own request; a dropped connection is a 502', async () => {
    fake.setMode('hang');
    const pending = generate({ prompt: 'wait' });
    while (fake.requests.at(-1)?.body?.prompt !== 'wait') await new Promise((r) => setTimeout(r, 10));
    const t0 = Date.now();
    assert.equal((await call(host, '/api/config')).status, 200);
    assert.equal((await call(host, '/api/projects')).status, 200);
    assert.ok(Date.now() - t0 < 2000);
    fake.dropHanging();
    const r = await pending;
    assert.equal(r.status, 502);
    assert.match(r.data.error, /^调用生图接口失败: POST "http:\/\/127\.0\.0\.1:\d+\/v1\/images\/generations": /);
  });

  test('an address that cannot be requested gives 500', async () => {
    for (const baseUrl of ['ftp://files.example', 'http://bad host']) {
      await call(host, '/api/config', { method: 'PUT', json: { baseUrl } });
      const r = await generate({ prompt: 'x' });
      assert.equal(r.status, 500, baseUrl);
      assert.match(r.data.error, /^构造请求失败: /);
    }
    await useFake(host, fake, KEY);
  });

  test('the key reaches the endpoint only: never a reply, the log or the console', async () => {
    assert.ok(replies.length > 20);
    for (const text of replies) assert.ok(!text.includes(KEY), text);
    const cfg = await call(host, '/api/config');
    assert.ok(!cfg.text.includes(KEY));
    assert.ok(!host.log().includes(KEY));
    assert.ok(!host.stderr().includes(KEY));
    assert.ok(!host.stdout().includes(KEY));
  });
});

describe('through a proxy from the environment', () => {
  let proxied;
  let proxy;
  const seen = [];
  before(async () => {
    // A forward proxy: it takes absolute-form requests and sends them on to the fake.
    proxy = http.createServer((req, res) => {
      seen.push({ method: req.method, url: req.url, authorization: req.headers.authorization });
      const target = new URL(req.url);
      const out = http.request(
        { host: '127.0.0.1', port: new URL(fake.origin).port, path: target.pathname, method: req.method, headers: req.headers },
        (upstream) => {
          res.writeHead(upstream.statusCode, upstream.headers);
          upstream.pipe(res);
        },
      );
      req.pipe(out);
    });
    await new Promise((r) => proxy.listen(0, '127.0.0.1', r));
    proxied = await startCanvasHost({ env: isolatedEnv({ http_proxy: `http://127.0.0.1:${proxy.address().port}` }) });
  });
  after(async () => {
    await proxied?.stop();
    proxy?.closeAllConnections();
    await new Promise((r) => proxy?.close(r));
  });

  test('the endpoint call goes through it', async () => {
    fake.setMode('b64');
    await call(proxied, '/api/config', { method: 'PUT', json: { baseUrl: 'http://images.lumora.test', apiKey: KEY } });
    const r = await call(proxied, '/api/generate', { method: 'POST', json: { prompt: 'via proxy' } });
    assert.equal(r.status, 200, r.text);
    assert.deepEqual(seen, [
      { method: 'POST', url: 'http://images.lumora.test/v1/images/generations', authorization: `Bearer ${KEY}` },
    ]);
  });
});
