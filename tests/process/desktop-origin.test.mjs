// Pages of other sites must not be able to drive the local API.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeTempDir, startHost } from '../support/host.mjs';
import { call, rawRequest } from './desktop-support.mjs';

describe('cross-site requests', () => {
  let host;
  let folder;
  const forbidden = { error: '拒绝来自其他站点的请求' };
  before(async () => {
    host = await startHost();
    folder = makeTempDir('media-');
  });
  after(() => host?.stop());

  test('a form post from another site changes nothing', async () => {
    const own = `127.0.0.1:${host.port}`;
    // What a hostile page can send: a simple form post (no preflight) or a fetch
    // through a name that it made resolve to 127.0.0.1.
    const attempts = [
      { host: own, origin: 'http://evil.example' },
      { host: own, origin: 'null' },
      { host: own, origin: `https://127.0.0.1:${host.port}` },
      { host: `evil.example:${host.port}` },
      { host: `evil.example:${host.port}`, origin: `http://evil.example:${host.port}` },
    ];
    for (const a of attempts) {
      const headers = { host: a.host, 'content-type': 'text/plain' };
      if (a.origin) headers.origin = a.origin;
      const body = JSON.stringify({ projectId: 'p1', path: folder });
      const r = await rawRequest(host.port, { method: 'POST', path: '/api/save-path', headers, body });
      assert.deepEqual([r.status, r.data], [403, forbidden], JSON.stringify(a));
    }
    assert.equal(fs.existsSync(path.join(host.dataRoot, 'save-dirs.json')), false);

    // Reads are refused too: the table names the user's folders.
    const r = await rawRequest(host.port, { path: '/api/save-path?projectId=p1', headers: { host: `evil.example:${host.port}` } });
    assert.deepEqual([r.status, r.data], [403, forbidden]);
    for (const route of ['/api/save-media', '/api/open-folder', '/api/pick-folder', '/api/health', '/api/config']) {
      const res = await rawRequest(host.port, {
        method: 'POST',
        path: route,
        headers: { host: `127.0.0.1:${host.port}`, origin: 'http://evil.example', 'content-length': 0 },
      });
      assert.equal(res.status, 403, route);
    }
  });

  test('same-origin pages and local tools keep working', async () => {
    for (const name of ['127.0.0.1', 'localhost']) {
      const r = await rawRequest(host.port, {
        method: 'POST',
        path: '/api/save-path',
        headers: { host: `${name}:${host.port}`, origin: `http://${name}:${host.port}`, 'content-type': 'application/json' },
        body: JSON.stringify({ projectId: name, path: folder }),
      });
      assert.deepEqual([r.status, r.data], [200, { ok: true, path: folder }], name);
    }
    // No Origin at all (curl, a page's own GET).
    assert.deepEqual((await call(host, '/api/save-path?projectId=localhost')).data, { path: folder });
    // Pages themselves stay public: only the API is guarded.
    const page = await rawRequest(host.port, { path: '/', headers: { host: `evil.example:${host.port}` } });
    assert.equal(page.status, 200);
  });
});
