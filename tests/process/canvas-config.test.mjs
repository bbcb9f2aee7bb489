// The canvas settings through /api/config and the file they live in.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { call, startCanvasHost } from './canvas-support.mjs';

let host;
let configFile;
before(async () => {
  host = await startCanvasHost();
  configFile = path.join(host.dataRoot, 'config.json');
});
after(() => host?.stop());
beforeEach(() => fs.rmSync(configFile, { force: true }));

const put = (json) => call(host, '/api/config', { method: 'PUT', json });
const get = async () => (await call(host, '/api/config')).data;

describe('/api/config', () => {
  test('without a file: the defaults, no key', async () => {
    const r = await call(host, '/api/config');
    assert.equal(r.status, 200);
    assert.equal(r.headers.get('content-type'), 'application/json; charset=utf-8');
    assert.deepEqual(r.data, {
      baseUrl: 'https://api.openai.com',
      dataRoot: host.dataRoot,
      hasKey: false,
      keyHint: '',
      model: 'gpt-image-1',
      projectCt: 0,
      size: '1024x1024',
    });
    assert.equal(fs.existsSync(configFile), false);
  });

  test('key hint and the "-" rule', async () => {
    const cases = [
      { apiKey: 'abcd', hasKey: true, keyHint: '****', stored: 'abcd' },
      { apiKey: 'sk-1234567890', hasKey: true, keyHint: '****7890', stored: 'sk-1234567890' },
      { apiKey: '  ', hasKey: true, keyHint: '****7890', stored: 'sk-1234567890' }, // blank keeps
      { apiKey: ' - ', hasKey: true, keyHint: '****', stored: '-' },
      { apiKey: '-', hasKey: false, keyHint: '', stored: '' },
    ];
    for (const c of cases) {
      const r = await put({ apiKey: c.apiKey });
      assert.equal(r.status, 200, c.apiKey);
      assert.deepEqual(r.data, { hasKey: c.hasKey, keyHint: c.keyHint, ok: true }, c.apiKey);
      const after = await get();
      assert.equal(after.hasKey, c.hasKey);
      assert.equal(after.keyHint, c.keyHint);
      assert.equal(JSON.parse(fs.readFileSync(configFile, 'utf8')).apiKey, c.stored, c.apiKey);
    }
  });

  test('an empty object writes all four keys, owner-only, in their order', async () => {
    const r = await call(host, '/api/config', { method: 'POST', json: {} });
    assert.equal(r.status, 200);
    assert.equal(
      fs.readFileSync(configFile, 'utf8'),
      '{\n  "baseUrl": "https://api.openai.com",\n  "apiKey": "",\n  "model": "gpt-image-1",\n  "size": "1024x1024"\n}',
    );
    assert.equal(fs.statSync(configFile).mode & 0o777, 0o600);
  });

  test('values are trimmed, trailing slashes dropped, blanks keep; member names in any case', async () => {
    await put({ baseUrl: '  https://img.example/api// ', model: ' m1 ', size: ' 512x512 ' });
    await put({ BaseURL: ' ', MODEL: '', size: '\u3000' });
    const cfg = await get();
    assert.equal(cfg.baseUrl, 'https://img.example/api');
    assert.equal(cfg.model, 'm1');
    assert.equal(cfg.size, '512x512');
  });

  test('a file value of "" wins over the default', async () => {
    fs.writeFileSync(configFile, '{"model": "", "unknown": 1}');
    const cfg = await get();
    assert.equal(cfg.model, '');
    assert.equal(cfg.size, '1024x1024');
  });

  test('a malformed file gives the defaults; a malformed body changes nothing', async () => {
    fs.writeFileSync(configFile, '{"model": "x"');
    assert.equal((await get()).model, 'gpt-image-1');
    const bodies = ['', '{"model": 5}', 'not json', '{"apiKey": '];
    for (const body of bodies) {
      const r = await call(host, '/api/config', { method: 'PUT', body });
      assert.equal(r.status, 400, body);
      assert.deepEqual(r.data, { error: '请求体不是合法 JSON' });
    }
    assert.equal(fs.readFileSync(configFile, 'utf8'), '{"model": "x"');
  });

  test('other methods get 405', async () => {
    for (const method of ['DELETE', 'PATCH']) {
      const r = await call(host, '/api/config', { method });
      assert.equal(r.status, 405, method);
      assert.deepEqual(r.data, { error: '不支持的方法' });
      assert.equal(r.headers.get('allow'), null);
    }
    const head = await fetch(host.url + 'api/config', { method: 'HEAD' });
    assert.equal(head.status, 405);
  });

  test('projectCt counts only the projects the list accepts', async () => {
    const dir = path.join(host.dataRoot, 'projects');
    await call(host, '/api/projects', { method: 'POST', json: { name: 'a' } });
    fs.writeFileSync(path.join(dir, 'junk.json'), 'nope');
    fs.writeFileSync(path.join(dir, 'x.txt'), '{}');
    try {
      assert.equal((await get()).projectCt, 1);
    } finally {
      for (const f of fs.readdirSync(dir)) fs.rmSync(path.join(dir, f));
    }
  });

  test('a save replaces the file by rename: a reader of the old file never sees it torn', async () => {
    await put({ apiKey: 'first-key-1' });
    const before = fs.statSync(configFile).ino;
    const fd = fs.openSync(configFile, 'r');
    try {
      await put({ apiKey: 'second-key-2' });
      // The old file is still whole behind the open descriptor, the new one is complete.
      assert.equal(JSON.parse(fs.readFileSync(fd, 'utf8')).apiKey, 'first-key-1');
      assert.equal(JSON.parse(fs.readFileSync(configFile, 'utf8')).apiKey, 'second-key-2');
      assert.notEqual(fs.statSync(configFile).ino, before);
    } finally {
      fs.closeSync(fd);
    }
    assert.deepEqual(fs.readdirSync(host.dataRoot).sort(), ['assets', 'config.json', 'projects']);
  });
});
