// Canvas projects through /api/projects and /api/projects/{id}, and their files.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { call, raw, startCanvasHost } from './canvas-support.mjs';

const DEFAULT_CANVAS = '{"nodes":[],"connections":[],"view":{"x":0,"y":0,"scale":1}}';

let host;
let dir;
before(async () => {
  host = await startCanvasHost();
  dir = path.join(host.dataRoot, 'projects');
});
after(() => host?.stop());
beforeEach(() => {
  for (const f of fs.readdirSync(dir)) fs.rmSync(path.join(dir, f), { recursive: true });
});

const create = async (json) => (await call(host, '/api/projects', { method: 'POST', json })).data;
const fileOf = (id) => path.join(dir, `${id}.json`);

describe('/api/projects', () => {
  test('an empty folder lists an empty array', async () => {
    const r = await call(host, '/api/projects');
    assert.equal(r.status, 200);
    assert.equal(r.text, '{"projects":[]}\n');
  });

  test('create: blank or missing names become "未命名画布"; the new canvas is the default, byte for byte', async () => {
    const cases = [
      { body: JSON.stringify({ name: '  海报  ' }), name: '海报' },
      { body: JSON.stringify({ name: ' \u3000 ' }), name: '未命名画布' },
      { body: '', name: '未命名画布' },
      { body: 'not json', name: '未命名画布' },
    ];
    for (const c of cases) {
      const r = await call(host, '/api/projects', { method: 'POST', body: c.body });
      assert.equal(r.status, 200, c.body);
      assert.equal(r.data.name, c.name);
      const id = r.data.id;
      assert.match(id, /^p\d+(\d{3})$/);
      assert.equal(id.slice(-3), id.slice(-6, -3), 'the id repeats the last three digits of the time');
      const got = await call(host, `/api/projects/${id}`);
      assert.equal(got.status, 200);
      assert.ok(got.text.startsWith(`{"canvas":${DEFAULT_CANVAS},"createdAt":`), got.text);
      assert.equal(got.data.createdAt, got.data.updatedAt);
      assert.deepEqual(Object.keys(got.data), ['canvas', 'createdAt', 'id', 'name', 'updatedAt']);
      assert.equal(fs.statSync(fileOf(id)).mode & 0o777, 0o644);
    }
  });

  test('many creations at once all survive with ids of their own', async () => {
    const made = await Promise.all(Array.from({ length: 12 }, (_, i) => create({ name: `n${i}` })));
    assert.equal(new Set(made.map((p) => p.id)).size, 12);
    const list = (await call(host, '/api/projects')).data.projects;
    assert.deepEqual(list.map((p) => p.name).sort(), made.map((p) => p.name).sort());
    assert.equal(fs.readdirSync(dir).length, 12, 'no temporary files left');
  });

  test('the list: file-name order, only readable ".json" records, no canvas', async () => {
    const rec = (id, name) => JSON.stringify({ id, name, createdAt: 1, updatedAt: 2, canvas: { nodes: [1] } });
    fs.writeFileSync(path.join(dir, 'b.json'), rec('b', 'B'));
    fs.writeFileSync(path.join(dir, 'a.json'), rec('a', 'A'));
    fs.writeFileSync(path.join(dir, 'c.JSON'), rec('c', 'C'));
    fs.writeFileSync(path.join(dir, 'd.txt'), rec('d', 'D'));
    fs.writeFileSync(path.join(dir, 'e.json'), '{"id": "e", ');
    fs.mkdirSync(path.join(dir, 'f.json'));
    const r = await call(host, '/api/projects');
    assert.deepEqual(r.data.projects, [
      { createdAt: 1, id: 'a', name: 'A', updatedAt: 2 },
      { createdAt: 1, id: 'b', name: 'B', updatedAt: 2 },
    ]);
    assert.deepEqual((await call(host, '/api/projects/e')).data, { error: '项目不存在' });
    assert.equal((await call(host, '/api/projects/f')).status, 404);
  });

  test('other methods get 405', async () => {
    for (const method of ['PUT', 'DELETE', 'PATCH']) {
      const r = await call(host, '/api/projects', { method });
      assert.equal(r.status, 405, method);
      assert.deepEqual(r.data, { error: '不支持的方法' });
    }
  });
});

describe('/api/projects/{id}', () => {
  test('ids outside the rule get 400 whatever the method', async () => {
    const bad = ['', 'a.b', 'a%20b', '%E9%A1%B9', 'a%2Fb', 'a%5Cb', 'x'.repeat(65), 'a%00b'];
    for (const id of bad) {
      for (const method of ['GET', 'PUT', 'DELETE', 'POST']) {
        const reply = await raw(host, method, `/api/projects/${id}`);
        assert.match(reply, /^HTTP\/1\.1 400 /, `${method} ${id}`);
        assert.ok(reply.endsWith('{"error":"项目 ID 非法"}\n'), `${method} ${id}: ${reply}`);
      }
    }
    assert.equal((await call(host, `/api/projects/${'x'.repeat(64)}`)).status, 404);
  });

  test('PUT keeps what is not sent, replaces what is, and sets the save time', async () => {
    const { id } = await create({ name: '原名' });
    const stored = (await call(host, `/api/projects/${id}`)).data;

    const canvas = { view: { scale: 2, x: 1, y: 0 }, nodes: [{ id: 'n1', type: 'text', text: '<b>&' }], connections: [] };
    const t0 = Date.now();
    const r1 = await call(host, `/api/projects/${id}`, { method: 'PUT', json: { canvas, id: 'other', createdAt: 5 } });
    assert.equal(r1.status, 200);
    assert.deepEqual(Object.keys(r1.data), ['ok', 'updatedAt']);
    assert.ok(r1.data.updatedAt >= t0 && r1.data.updatedAt <= Date.now());
    let got = await call(host, `/api/projects/${id}`);
    assert.equal(got.data.name, '原名');
    assert.equal(got.data.id, id);
    assert.equal(got.data.createdAt, stored.createdAt);
    assert.equal(got.data.updatedAt, r1.data.updatedAt);
    // Kept as sent: member order and all, with the page-safe escapes.
    assert.ok(got.text.includes('"canvas":{"view":{"scale":2,"x":1,"y":0},"nodes":[{"id":"n1","type":"text","text":"\\u003cb\\u003e\\u0026"}],"connections":[]}'), got.text);

    const r2 = await call(host, `/api/projects/${id}`, { method: 'PUT', json: { Name: '  新名  ', canvas: null } });
    assert.equal(r2.status, 200);
    got = (await call(host, `/api/projects/${id}`)).data;
    assert.equal(got.name, '新名');
    assert.deepEqual(got.canvas, canvas);
    assert.ok(r2.data.updatedAt >= r1.data.updatedAt);

    const blank = await call(host, `/api/projects/${id}`, { method: 'PUT', json: { name: '   ' } });
    assert.equal(blank.status, 200);
    assert.equal((await call(host, `/api/projects/${id}`)).data.name, '新名');
  });

  test('PUT never creates; bad bodies change nothing', async () => {
    const missing = await call(host, '/api/projects/p1', { method: 'PUT', json: { name: 'x' } });
    assert.deepEqual([missing.status, missing.data], [404, { error: '项目不存在' }]);
    assert.equal(fs.existsSync(fileOf('p1')), false);

    const { id } = await create({ name: 'keep' });
    const before = fs.readFileSync(fileOf(id), 'utf8');
    for (const body of ['', '{"name": 3}', '{"canvas": ', '[1]']) {
      const r = await call(host, `/api/projects/${id}`, { method: 'PUT', body });
      assert.deepEqual([r.status, r.data], [400, { error: '请求体不是合法 JSON' }], body);
    }
    assert.equal(fs.readFileSync(fileOf(id), 'utf8'), before);
  });

  test('DELETE removes the file; a missing project gives 404; POST gets 405', async () => {
    const { id } = await create({ name: 'gone' });
    assert.deepEqual((await call(host, `/api/projects/${id}`, { method: 'POST' })).data, { error: '不支持的方法' });
    assert.deepEqual((await call(host, `/api/projects/${id}`, { method: 'DELETE' })).data, { ok: true });
    assert.equal(fs.existsSync(fileOf(id)), false);
    const again = await call(host, `/api/projects/${id}`, { method: 'DELETE' });
    assert.deepEqual([again.status, again.data], [404, { error: '项目不存在' }]);
    assert.equal((await call(host, `/api/projects/${id}`)).status, 404);
  });

  test('a save replaces the file by rename, so a crash mid-write leaves the old one whole', async () => {
    const { id } = await create({ name: 'v1' });
    const inode = fs.statSync(fileOf(id)).ino;
    const fd = fs.openSync(fileOf(id), 'r');
    try {
      const big = { nodes: Array.from({ length: 2000 }, (_, i) => ({ id: `n${i}`, text: 'x'.repeat(100) })) };
      assert.equal((await call(host, `/api/projects/${id}`, { method: 'PUT', json: { name: 'v2', canvas: big } })).status, 200);
      assert.equal(JSON.parse(fs.readFileSync(fd, 'utf8')).name, 'v1');
      assert.equal(JSON.parse(fs.readFileSync(fileOf(id), 'utf8')).name, 'v2');
      assert.notEqual(fs.statSync(fileOf(id)).ino, inode);
    } finally {
      fs.closeSync(fd);
    }
    assert.deepEqual(fs.readdirSync(dir), [`${id}.json`]);
  });

  test('a stored id that would lead outside the folder is never written to', async () => {
    fs.writeFileSync(fileOf('foreign'), JSON.stringify({ id: '../../escaped', name: 'f' }));
    const r = await call(host, '/api/projects/foreign', { method: 'PUT', json: { name: 'g' } });
    assert.equal(r.status, 500);
    assert.match(r.data.error, /^保存失败: /);
    assert.equal(fs.existsSync(path.join(host.dataDir, 'escaped.json')), false);
  });
});
