// Start-up as a user meets it: options, log, single instance, ports, fallbacks.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { describe, test } from 'node:test';
import { freePort, hostBinary, isolatedEnv, logMessages, makeTempDir, runHost, startHost } from '../support/host.mjs';

function occupy(port) {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.on('error', reject);
    srv.listen(port, '127.0.0.1', () => resolve(srv));
  });
}

async function waitFor(fn, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = fn();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((r) => setTimeout(r, 25));
  }
}

describe('start-up', () => {
  test('serve-only writes the start-up lines in order', async () => {
    const host = await startHost();
    try {
      const lines = logMessages(host.log());
      assert.deepEqual(lines, [
        '=== Lumora (Linux 原生版) 启动 ===',
        `数据目录: ${host.dataDir}`,
        `数据根目录: ${host.dataRoot}`,
        `未发现可迁移的 Electron 数据（${path.join(host.dataDir, 'IndexedDB', 'http_127.0.0.1_3210.indexeddb.leveldb')}），跳过`,
        `本地服务: ${host.url}`,
        `警告：未能在 3210 启动，页面 origin 变为端口 ${host.port}，可能与已有数据不在同一站点。`,
        'serve-only 模式，服务常驻。',
      ]);
      // Every line is also on stderr, with the date and microseconds.
      assert.match(host.stderr(), /^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2}\.\d{6} === Lumora/);
      for (const d of ['projects', 'assets']) assert.ok(fs.statSync(path.join(host.dataRoot, d)).isDirectory());
    } finally {
      await host.stop();
    }
  });

  test('no-migrate leaves migration out of the log', async () => {
    const host = await startHost({ args: ['--no-migrate'] });
    try {
      assert.ok(!host.log().includes('Electron'));
    } finally {
      await host.stop();
    }
  });

  test('a second instance ends with 0 and leaves the first log intact', async () => {
    const first = await startHost();
    try {
      const before = first.log();
      const second = await runHost(['--serve-only', `--port=${await freePort()}`, `--data-dir=${first.dataDir}`], {
        env: first.env,
      });
      assert.equal(second.code, 0);
      assert.equal(second.stdout, 'Lumora已在运行中。\n');
      const afterLog = first.log();
      assert.ok(afterLog.startsWith(before), 'first instance log kept');
      assert.ok(logMessages(afterLog).includes('检测到已有实例在运行，本次退出。'));
      // The first instance still serves.
      assert.equal((await fetch(first.url + 'api/health')).status, 200);
    } finally {
      await first.stop();
    }
    // Once the first has ended the next start runs.
    const again = await startHost({ env: first.env, dataDir: first.dataDir });
    await again.stop();
  });

  test('a taken preferred port is fatal, and no other port is tried', async () => {
    const port = await freePort();
    const blocker = await occupy(port);
    try {
      const dataDir = makeTempDir('data-');
      const r = await runHost(['--serve-only', `--port=${port}`, `--data-dir=${dataDir}`]);
      assert.equal(r.code, 1);
      const lines = logMessages(fs.readFileSync(path.join(dataDir, 'lumora-desk.log'), 'utf8'));
      const portLines = lines.filter((l) => l.startsWith('端口 '));
      assert.equal(portLines.length, 1);
      assert.match(portLines[0], new RegExp(`^端口 ${port} 不可用: listen tcp 127\\.0\\.0\\.1:${port}: bind: `));
      assert.match(lines.at(-1), /^没有可用端口: listen tcp /);
    } finally {
      blocker.close();
    }
  });

  test('default ports: 3210 and 3211 taken gives 3212 with a warning', async (t) => {
    const blockers = [];
    for (const p of [3210, 3211]) {
      try {
        blockers.push(await occupy(p));
      } catch {
        /* already taken by someone else: just as good */
      }
    }
    try {
      try {
        (await occupy(3212)).close();
      } catch {
        t.skip('port 3212 is in use on this machine');
        return;
      }
      const host = await startHost({ port: 0 });
      try {
        assert.equal(host.port, 3212);
        const lines = logMessages(host.log());
        assert.ok(lines.some((l) => l.startsWith('端口 3210 不可用: ')));
        assert.ok(lines.some((l) => l.startsWith('端口 3211 不可用: ')));
        assert.ok(lines.includes('本地服务: http://127.0.0.1:3212/'));
        assert.ok(lines.includes('警告：未能在 3210 启动，页面 origin 变为端口 3212，可能与已有数据不在同一站点。'));
      } finally {
        await host.stop();
      }
    } finally {
      blockers.forEach((b) => b.close());
    }
  });

  test('bad options end with 2 and the usage; -h with 0', async () => {
    const cases = [
      [['--nope'], 2, 'flag provided but not defined: -nope'],
      [['--port', 'abc'], 2, 'invalid value "abc" for flag -port: parse error'],
      [['--port'], 2, 'flag needs an argument: -port'],
      [['-h'], 0, null],
      [['-help'], 0, null],
    ];
    for (const [args, code, error] of cases) {
      const r = await runHost(args);
      assert.equal(r.code, code, args.join(' '));
      if (error) assert.ok(r.stderr.startsWith(error + '\n'), r.stderr);
      assert.match(r.stderr, /-serve-only\n\s+只启动本地静态服务，不开窗口（诊断用）/);
      assert.match(r.stderr, /-ui string\n\s+窗口默认打开的页面/);
      assert.equal(r.stdout, '');
    }
  });

  test('an unusable data folder falls back to the executable folder', async () => {
    const exeDir = makeTempDir('exe-');
    const exe = path.join(exeDir, 'lumora');
    fs.copyFileSync(hostBinary, exe);
    fs.chmodSync(exe, 0o755);
    const blockerFile = path.join(makeTempDir('block-'), 'file');
    fs.writeFileSync(blockerFile, 'x');
    const port = await freePort();
    const { spawn } = await import('node:child_process');
    const proc = spawn(exe, ['--serve-only', `--port=${port}`, `--data-dir=${blockerFile}/sub`], {
      env: isolatedEnv(),
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    proc.stderr.on('data', (d) => (stderr += d));
    try {
      await waitFor(() => stderr.includes('serve-only 模式'));
      const first = stderr.split('\n')[0];
      assert.match(first, /^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} 无法使用数据目录 .*（.*），回退到可执行文件同级目录$/);
      assert.ok(fs.existsSync(path.join(exeDir, 'lumora-desk.log')));
      assert.ok(fs.statSync(path.join(exeDir, 'lumora-data', 'projects')).isDirectory());
    } finally {
      proc.kill('SIGKILL');
    }
  });

  test('a data root that is a plain file is reported and the service still runs', async () => {
    const dataDir = makeTempDir('data-');
    fs.writeFileSync(path.join(dataDir, 'lumora-data'), 'x');
    const host = await startHost({ dataDir });
    try {
      assert.ok(logMessages(host.log()).some((l) => l.startsWith('初始化数据目录失败（新界面可能不可用）: ')));
      assert.equal((await fetch(host.url + 'api/health')).status, 200);
    } finally {
      await host.stop();
    }
  });

  test('without a display the window cannot be made: status 1 after the service started', async () => {
    const dataDir = makeTempDir('data-');
    const port = await freePort();
    const env = isolatedEnv();
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const r = await runHost([`--port=${port}`, `--data-dir=${dataDir}`, '--no-migrate'], { env });
    assert.equal(r.code, 1);
    const lines = logMessages(fs.readFileSync(path.join(dataDir, 'lumora-desk.log'), 'utf8'));
    assert.ok(lines.includes(`本地服务: http://127.0.0.1:${port}/`));
    assert.equal(lines.at(-1), '创建 WebView2 窗口失败（确认已安装 WebView2 运行时）');
  });

  test('starting twice in a row keeps only the second start in the log', async () => {
    const dataDir = makeTempDir('data-');
    const a = await startHost({ dataDir });
    await a.stop();
    const b = await startHost({ dataDir, env: a.env });
    try {
      const lines = logMessages(b.log());
      assert.equal(lines.filter((l) => l.startsWith('=== Lumora')).length, 1);
    } finally {
      await b.stop();
    }
  });
});
