// The service as a browser or a script sees it: health, routing, static files.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { repoRoot, startHost } from '../support/host.mjs';

const webDir = process.env.LUMORA_WEB_DIR || path.join(repoRoot, 'studio', 'dist');
const nextDir = path.join(repoRoot, 'next');

function listFiles(dir, base = dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    return e.isDirectory() ? listFiles(full, base) : [path.relative(base, full).split(path.sep).join('/')];
  });
}

const mime = {
  '.css': 'text/css; charset=utf-8',
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.map': 'application/json; charset=utf-8',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
};

// A raw HTTP/1.1 exchange, so the exact bytes and headers can be checked.
function raw(port, request) {
  return new Promise((resolve, reject) => {
    const sock = net.connect(port, '127.0.0.1');
    let data = Buffer.alloc(0);
    sock.on('data', (d) => (data = Buffer.concat([data, d])));
    sock.on('end', () => resolve(data.toString('latin1')));
    sock.on('error', reject);
    sock.write(request);
  });
}

describe('serving', () => {
  let host;
  before(async () => {
    host = await startHost();
  });
  after(() => host?.stop());

  test('health answers every method with the data root', async () => {
    for (const method of ['GET', 'POST', 'DELETE']) {
      const r = await fetch(host.url + 'api/health', { method });
      assert.equal(r.status, 200, method);
      assert.equal(r.headers.get('content-type'), 'application/json; charset=utf-8');
      assert.equal(await r.text(), `{"dataRoot":${JSON.stringify(host.dataRoot)},"ok":true}\n`);
    }
  });

  test('redirects uncleaned paths and subtree roots, keeping the query', async () => {
    const cases = [
      ['/next', '/next/'],
      ['/assets', '/assets/'],
      ['/api/../next/', '/next/'],
      ['/a//b?x=1', '/a/b?x=1'],
      ['/./index.html', '/index.html'],
      ['/../../secret.txt', '/secret.txt'],
    ];
    for (const [from, to] of cases) {
      const reply = await raw(host.port, `GET ${from} HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\nConnection: close\r\n\r\n`);
      assert.match(reply, /^HTTP\/1\.1 301 /, from);
      assert.match(reply, new RegExp(`\r\nLocation: ${to.replace(/[?.]/g, '\\$&')}\r\n`), from);
    }
    // The exact pattern is not redirected.
    const r = await fetch(host.url + 'api/projects', { redirect: 'manual' });
    assert.notEqual(r.status, 301);
  });

  test('every file of both trees comes back byte for byte with its type', async () => {
    const trees = [
      [webDir, ''],
      [nextDir, 'next/'],
    ];
    let count = 0;
    for (const [dir, prefix] of trees) {
      for (const rel of listFiles(dir)) {
        const r = await fetch(host.url + prefix + rel);
        assert.equal(r.status, 200, rel);
        const want = fs.readFileSync(path.join(dir, rel));
        assert.ok(Buffer.from(await r.arrayBuffer()).equals(want), `bytes of ${prefix}${rel}`);
        const ext = path.extname(rel).toLowerCase();
        assert.equal(r.headers.get('content-type'), mime[ext] ?? 'application/octet-stream', rel);
        assert.equal(r.headers.get('content-length'), String(want.length), rel);
        count++;
      }
    }
    assert.ok(count >= 8, `served ${count} files`);
  });

  test('index fallback for in-page routes, 404 for missing files', async () => {
    const index = fs.readFileSync(path.join(webDir, 'index.html'), 'utf8');
    const nextIndex = fs.readFileSync(path.join(nextDir, 'index.html'), 'utf8');
    const cases = [
      ['/', 200, index],
      ['/index.html', 200, index],
      ['/canvas/abc', 200, index],
      ['/icons', 200, index],
      ['/next/', 200, nextIndex],
      ['/next/settings', 200, nextIndex],
      ['/missing.js', 404, 'Not found'],
      ['/canvas/abc.def', 404, 'Not found'],
      ['/LOGO.SVG', 404, 'Not found'],
      ['/nothing.png', 404, 'Not found'],
      ['/next/nothing.css', 404, 'Not found'],
    ];
    for (const [p, status, body] of cases) {
      const r = await fetch(host.url + p.slice(1));
      assert.equal(r.status, status, p);
      assert.equal(await r.text(), body, p);
      if (status === 200) assert.equal(r.headers.get('content-type'), 'text/html; charset=utf-8', p);
    }
    assert.equal(await (await fetch(host.url + 'plugins/index.json')).text(), '[]');
  });

  test('static trees refuse other methods with Allow', async () => {
    for (const [method, p] of [
      ['POST', '/'],
      ['PUT', '/logo.svg'],
      ['DELETE', '/next/app.js'],
    ]) {
      const r = await fetch(host.url + p.slice(1), { method, body: method === 'DELETE' ? undefined : 'x' });
      assert.equal(r.status, 405, `${method} ${p}`);
      assert.equal(r.headers.get('allow'), 'GET, HEAD');
      assert.equal(await r.text(), '');
    }
  });

  test('HEAD gives the length and type without a body', async () => {
    const size = fs.statSync(path.join(webDir, 'logo.svg')).size;
    const reply = await raw(host.port, `HEAD /logo.svg HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
    const [head, body] = reply.split('\r\n\r\n');
    assert.match(head, /^HTTP\/1\.1 200 /);
    assert.match(head, new RegExp(`\r\nContent-Length: ${size}(\r|$)`));
    assert.match(head, /\r\nContent-Type: image\/svg\+xml(\r|$)/);
    assert.equal(body, '');
  });

  test('a byte range request still gets the whole file', async () => {
    const want = fs.readFileSync(path.join(webDir, 'logo.svg'));
    const r = await fetch(host.url + 'logo.svg', { headers: { Range: 'bytes=0-9' } });
    assert.equal(r.status, 200);
    assert.equal(r.headers.get('content-range'), null);
    assert.ok(Buffer.from(await r.arrayBuffer()).equals(want));
  });

  test('idle keep-alive connections and a stalled upload do not hold up other requests', async () => {
    const socks = [];
    for (let i = 0; i < 60; i++) {
      const s = net.connect(host.port, '127.0.0.1');
      s.on('error', () => {});
      socks.push(s);
    }
    // Half a request body that never completes.
    const stalled = net.connect(host.port, '127.0.0.1');
    stalled.on('error', () => {});
    stalled.write(`PUT /api/projects/x HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\nContent-Length: 100\r\n\r\n{"a"`);
    socks.push(stalled);
    await new Promise((r) => setTimeout(r, 200));
    for (let i = 0; i < 20; i++) {
      const r = await fetch(host.url + 'api/health', { signal: AbortSignal.timeout(3000) });
      assert.equal(r.status, 200);
    }
    socks.forEach((s) => s.destroy());
  });
});
