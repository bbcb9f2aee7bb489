// The generated-image store under "/assets/".
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makePNG } from '../fakes/images.mjs';
import { repoRoot } from '../support/host.mjs';
import { raw, startCanvasHost } from './canvas-support.mjs';

const webDir = process.env.LUMORA_WEB_DIR || path.join(repoRoot, 'studio', 'dist');
const SECRET = 'planted-secret-5b1f0c';

let host;
let assetsDir;
let png;
let name;
before(async () => {
  host = await startCanvasHost();
  assetsDir = path.join(host.dataRoot, 'assets');
  png = makePNG(16, 16, { rgb: [10, 200, 30] });
  name = `${crypto.createHash('sha1').update(png).digest('hex')}.png`;
  fs.writeFileSync(path.join(assetsDir, name), png);
  // Files beside and above the store that no "/assets/" request may reach.
  fs.writeFileSync(path.join(host.dataRoot, 'config.json'), JSON.stringify({ apiKey: SECRET }));
  fs.writeFileSync(path.join(host.dataDir, 'secret.png'), SECRET);
  fs.writeFileSync(path.join(host.dataRoot, 'projects', 'p1.json'), JSON.stringify({ id: 'p1', name: SECRET }));
});
after(() => host?.stop());

describe('/assets/ for generated images', () => {
  test('a stored PNG: type, exact length, one-year cache; HEAD without body; any method', async () => {
    for (const method of ['GET', 'POST']) {
      const r = await fetch(`${host.url}assets/${name}`, { method });
      assert.equal(r.status, 200, method);
      assert.equal(r.headers.get('content-type'), 'image/png');
      assert.equal(r.headers.get('content-length'), String(png.length));
      assert.equal(r.headers.get('cache-control'), 'public, max-age=31536000, immutable');
      assert.deepEqual(Buffer.from(await r.arrayBuffer()), png);
    }
    const head = await raw(host, 'HEAD', `/assets/${name}`);
    assert.match(head, /^HTTP\/1\.1 200 /);
    assert.match(head, new RegExp(`\r\nContent-Length: ${png.length}\r\n`));
    assert.match(head, /\r\nCache-Control: public, max-age=31536000, immutable\r\n/);
    assert.ok(head.endsWith('\r\n\r\n'), 'no body');
  });

  test('extra path elements before the name serve the named file', async () => {
    for (const prefix of ['x/', 'a/b/c/', 'x%5C']) {
      const r = await fetch(`${host.url}assets/${prefix}${name}`);
      assert.equal(r.status, 200, prefix);
      assert.deepEqual(Buffer.from(await r.arrayBuffer()), png);
    }
  });

  test('bad names get 400, missing files 404, folders 404 with no body', async () => {
    fs.mkdirSync(path.join(assetsDir, 'folder.png'), { recursive: true });
    const cases = [
      { target: '/assets/a..b.png', status: 400, body: '{"error":"文件名非法"}\n' },
      { target: '/assets/x%5C..', status: 400, body: '{"error":"文件名非法"}\n' },
      { target: '/assets/x.png%5C..', status: 400, body: '{"error":"文件名非法"}\n' },
      { target: '/assets/x.png%00.txt', status: 400, body: '{"error":"文件名非法"}\n' },
      { target: '/assets/missing.png', status: 404, body: 'Not found' },
      { target: '/assets/folder.png', status: 404, body: '' },
    ];
    for (const c of cases) {
      const reply = await raw(host, 'GET', c.target);
      assert.match(reply, new RegExp(`^HTTP/1\\.1 ${c.status} `), c.target);
      assert.equal(reply.slice(reply.indexOf('\r\n\r\n') + 4), c.body, c.target);
    }
  });

  test('no request path leaves the store', async () => {
    const targets = [
      '/assets/../config.json',
      '/assets/..%2Fconfig.json',
      '/assets/..%2F..%2Fsecret.png',
      '/assets/%2e%2e/%2e%2e/secret.png',
      '/assets/..%5C..%5Csecret.png',
      '/assets/..\\..\\secret.png',
      '/assets/....//....//secret.png',
      '/assets/%252e%252e%252fsecret.png',
      '/assets//etc/passwd',
      '/assets/%2Fetc%2Fpasswd',
      '/assets/..%2Fprojects%2Fp1.json',
      '/assets/config.json',
      '/assets/secret.png',
    ];
    for (const target of targets) {
      const reply = await raw(host, 'GET', target);
      assert.ok(!reply.includes(SECRET), `${target} leaked:\n${reply}`);
      assert.ok(!reply.includes('root:x:0:0'), target);
    }
  });

  test("the studio's own files under /assets/ come first", async () => {
    const own = fs.readdirSync(path.join(webDir, 'assets')).find((f) => f.endsWith('.js'));
    assert.ok(own, 'the studio tree has a script under assets/');
    fs.writeFileSync(path.join(assetsDir, own), 'stored copy');
    const r = await fetch(`${host.url}assets/${own}`);
    assert.equal(r.status, 200);
    assert.equal(r.headers.get('content-type'), 'text/javascript; charset=utf-8');
    assert.deepEqual(Buffer.from(await r.arrayBuffer()), fs.readFileSync(path.join(webDir, 'assets', own)));
  });
});
