// The folder picker and the file manager as far as they work without a desktop.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { isolatedEnv, makeTempDir, startHost } from '../support/host.mjs';
import { call } from './desktop-support.mjs';

async function waitForFile(file, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  while (!fs.existsSync(file) || fs.statSync(file).size === 0) {
    if (Date.now() > end) throw new Error(`${file} was not written`);
    await new Promise((r) => setTimeout(r, 50));
  }
  await new Promise((r) => setTimeout(r, 100));
  return fs.readFileSync(file, 'utf8');
}

describe('open-folder without a file-manager service', () => {
  let host;
  let work;
  let record;
  before(async () => {
    work = makeTempDir('explorer-');
    // A launcher that records its arguments and the descriptors it inherited.
    const bin = path.join(work, 'bin');
    fs.mkdirSync(bin);
    record = path.join(work, 'record');
    fs.writeFileSync(
      path.join(bin, 'xdg-open'),
      `#!/bin/sh\n{ for a in "$@"; do printf 'arg:%s\\n' "$a"; done; for f in /proc/$$/fd/*; do printf 'fd:%s\\n' "$(readlink "$f")"; done; } > '${record}.tmp'\nmv '${record}.tmp' '${record}'\n`,
      { mode: 0o755 },
    );
    const env = isolatedEnv({
      PATH: `${bin}:${process.env.PATH}`,
      // No session bus here: the desktop interface fails at once and the launcher is used.
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(work, 'no-bus')}`,
    });
    host = await startHost({ env });
  });
  after(() => host?.stop());

  test('a folder whose name a shell would act on reaches the launcher as one argument', async () => {
    const hostile = path.join(work, `a b;touch PWNED $(touch PWNED2) \`x\` 'q' "d"`);
    fs.mkdirSync(hostile);
    const r = await call(host, '/api/open-folder', { method: 'POST', json: { path: `  ${hostile}\n` } });
    assert.deepEqual([r.status, r.data], [200, { ok: true }]);
    const lines = (await waitForFile(record)).split('\n').filter(Boolean);
    assert.deepEqual(lines.filter((l) => l.startsWith('arg:')), [`arg:${hostile}`]);
    assert.equal(fs.existsSync(path.join(work, 'PWNED')), false);
    assert.equal(fs.existsSync('PWNED2'), false);
    // Only the standard streams are inherited: neither the listening socket nor
    // the instance lock leaks into the child.
    const stdio = [1, 2].map((fd) => fs.readlinkSync(`/proc/${host.proc.pid}/fd/${fd}`));
    const inherited = lines.filter((l) => l.startsWith('fd:')).map((l) => l.slice(3));
    const leaked = inherited.filter((t) => (t.startsWith('socket:') && !stdio.includes(t)) || t.endsWith('.lock'));
    assert.deepEqual(leaked, [], inherited.join('\n'));
    assert.ok(inherited.some((t) => t.startsWith('socket:')), 'the host runs with socket stdio here');
  });

  test('a file is shown through its folder', async () => {
    fs.rmSync(record, { force: true });
    const dir = path.join(work, 'pictures');
    fs.mkdirSync(dir);
    fs.writeFileSync(path.join(dir, 'cat.png'), 'x');
    const r = await call(host, '/api/open-folder', { method: 'POST', json: { path: path.join(dir, 'cat.png') } });
    assert.equal(r.status, 200);
    const args = (await waitForFile(record)).split('\n').filter((l) => l.startsWith('arg:'));
    assert.deepEqual(args, [`arg:${dir}`]);
  });

  test('refusals', async () => {
    const cases = [
      [{ method: 'GET' }, 405, '不支持的方法'],
      [{ method: 'PUT', json: { path: work } }, 405, '不支持的方法'],
      [{ method: 'POST', body: 'not json' }, 400, '请求体不是合法 JSON'],
      [{ method: 'POST', json: { path: 3 } }, 400, '请求体不是合法 JSON'],
      [{ method: 'POST', json: { path: ' \t ' } }, 400, '路径为空'],
      [{ method: 'POST', json: {} }, 400, '路径为空'],
      [{ method: 'POST', json: { path: ' /no/such/place ' } }, 404, '路径不存在: /no/such/place'],
      // A NUL would otherwise cut the path short and open its parent.
      [{ method: 'POST', json: { path: `${work}\u0000/x` } }, 404, `路径不存在: ${work}\u0000/x`],
    ];
    for (const [init, status, error] of cases) {
      const r = await call(host, '/api/open-folder', init);
      assert.deepEqual([r.status, r.data], [status, { error }], JSON.stringify(init));
    }
  });
});

describe('pick-folder without a display', () => {
  let host;
  before(async () => {
    const env = isolatedEnv();
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    host = await startHost({ env });
  });
  after(() => host?.stop());

  test('fails with a clear error instead of hanging, and the service goes on', async () => {
    for (const init of [{ method: 'POST' }, { method: 'POST', json: { title: '标题' } }, { method: 'POST', body: '{' }]) {
      const r = await call(host, '/api/pick-folder', init);
      assert.deepEqual([r.status, r.data], [500, { error: '没有可用的图形显示，无法打开目录选择窗口' }]);
    }
    assert.equal((await call(host, '/api/health')).status, 200);
  });

  test('a title with a NUL and other methods are refused before any dialog', async () => {
    let r = await call(host, '/api/pick-folder', { method: 'POST', json: { title: 'a\u0000b' } });
    assert.deepEqual([r.status, r.data], [500, { error: 'Invalid argument' }]);
    for (const method of ['GET', 'PUT', 'DELETE']) {
      r = await call(host, '/api/pick-folder', { method });
      assert.deepEqual([r.status, r.data], [405, { error: '不支持的方法' }], method);
    }
  });
});
