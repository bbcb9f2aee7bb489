// Per-project save folders: the table behind /api/save-path.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { logMessages, makeTempDir, startHost } from '../support/host.mjs';
import { bindFolder, call } from './desktop-support.mjs';

describe('save folders', () => {
  let host;
  let media;
  let tablePath;
  const table = () => fs.readFileSync(tablePath, 'utf8');
  const get = async (id) => (await call(host, `/api/save-path?projectId=${encodeURIComponent(id)}`)).data;

  before(async () => {
    host = await startHost();
    media = makeTempDir('media-');
    tablePath = path.join(host.dataRoot, 'save-dirs.json');
  });
  after(() => host?.stop());

  test('binds, rebinds and removes; the file holds exactly the bindings', async () => {
    assert.deepEqual(await get('p1'), { path: '' });
    assert.equal(fs.existsSync(tablePath), false, 'no file before the first update');

    const a = path.join(media, 'a & <b>');
    const b = path.join(media, 'b');
    fs.mkdirSync(a);
    fs.mkdirSync(b);
    let r = await bindFolder(host, 'p1', `  ${a}\t `);
    assert.equal(r.status, 200);
    assert.deepEqual(r.data, { ok: true, path: a });
    assert.deepEqual(await get('p1'), { path: a });
    // Member names spelled in another case fill the same fields.
    r = await call(host, '/api/save-path', { method: 'POST', json: { ProjectID: 'p0', PATH: b } });
    assert.equal(r.status, 200);
    const esc = a.replace(/&/g, '\\u0026').replace(/</g, '\\u003c').replace(/>/g, '\\u003e');
    assert.equal(table(), `{\n  "p0": "${b}",\n  "p1": "${esc}"\n}`);
    assert.equal(fs.statSync(tablePath).mode & 0o777, 0o644);

    r = await bindFolder(host, 'p1', b);
    assert.deepEqual(r.data, { ok: true, path: b });
    assert.deepEqual(await get('p1'), { path: b });

    r = await bindFolder(host, 'p1', '   ');
    assert.deepEqual(r.data, { ok: true, path: '' });
    assert.deepEqual(await get('p1'), { path: '' });
    assert.deepEqual(JSON.parse(table()), { p0: b });
    // Removing an id that has no binding is fine too.
    assert.equal((await bindFolder(host, 'never', '')).status, 200);

    // The empty id is an id like any other; GET without the parameter looks it up.
    await bindFolder(host, '', b);
    assert.deepEqual((await call(host, '/api/save-path')).data, { path: b });
    assert.equal(fs.readdirSync(host.dataRoot).filter((n) => n.includes('.tmp')).length, 0);
  });

  test('refuses folders that are missing or are files, and changes nothing', async () => {
    const before = fs.existsSync(tablePath) ? table() : null;
    const file = path.join(media, 'plain.txt');
    fs.writeFileSync(file, 'x');
    for (const p of [path.join(media, 'missing'), file, ` ${file} `]) {
      const r = await bindFolder(host, 'p9', p);
      assert.equal(r.status, 400, p);
      assert.deepEqual(r.data, { error: `目录不存在: ${p.trim()}` });
    }
    assert.equal(fs.existsSync(tablePath) ? table() : null, before);
  });

  test('concurrent updates of different ids are all kept', async () => {
    const ids = Array.from({ length: 40 }, (_, i) => `c${i}`);
    const results = await Promise.all(ids.map((id) => bindFolder(host, id, media)));
    assert.ok(results.every((r) => r.status === 200));
    const stored = JSON.parse(table());
    for (const id of ids) assert.equal(stored[id], media, id);
  });

  test('bad bodies and other methods', async () => {
    for (const body of ['', '{', '[1]', '{"projectId": 5, "path": "/"}']) {
      const r = await call(host, '/api/save-path', { method: 'POST', body });
      assert.equal(r.status, 400, body);
      assert.deepEqual(r.data, { error: '请求体不是合法 JSON' });
    }
    for (const method of ['PUT', 'DELETE', 'PATCH', 'HEAD']) {
      const r = await call(host, '/api/save-path', { method });
      assert.equal(r.status, 405, method);
      if (method !== 'HEAD') assert.deepEqual(r.data, { error: '不支持的方法' });
    }
  });
});

describe('a table file that cannot be decoded', () => {
  let host;
  before(async () => {
    host = await startHost();
  });
  after(() => host?.stop());

  test('is logged on every read, kept aside on the next update, and replaced', async () => {
    const tablePath = path.join(host.dataRoot, 'save-dirs.json');
    const broken = '{"p1": "/old/folder", "p2": 3}';
    fs.writeFileSync(tablePath, broken);

    assert.deepEqual((await call(host, '/api/save-path?projectId=p1')).data, { path: '' });
    assert.deepEqual((await call(host, '/api/save-path?projectId=p1')).data, { path: '' });
    const damaged = () => logMessages(host.log()).filter((l) => l.startsWith('保存目录表损坏，已忽略: '));
    assert.equal(damaged().length, 2);
    assert.equal(fs.readFileSync(tablePath, 'utf8'), broken, 'reads leave the file alone');

    const folder = makeTempDir('media-');
    const r = await call(host, '/api/save-path', { method: 'POST', json: { projectId: 'p3', path: folder } });
    assert.equal(r.status, 200);
    assert.deepEqual(JSON.parse(fs.readFileSync(tablePath, 'utf8')), { p3: folder });

    const aside = fs.readdirSync(host.dataRoot).filter((n) => /^save-dirs\.corrupt-\d{8}-\d{6}\.json$/.test(n));
    assert.equal(aside.length, 1);
    assert.equal(fs.readFileSync(path.join(host.dataRoot, aside[0]), 'utf8'), broken);
    assert.ok(logMessages(host.log()).includes(`损坏的保存目录表已另存为: ${path.join(host.dataRoot, aside[0])}`));

    // The new table is sound again: no more damage lines.
    const before = damaged().length;
    assert.deepEqual((await call(host, '/api/save-path?projectId=p3')).data, { path: folder });
    assert.equal(damaged().length, before);
  });
});
