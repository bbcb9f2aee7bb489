// The real window under Xvfb: it opens the studio, and closing it ends the process with 0.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { closeWindow, colourCount, hasDisplay, screenshot, startWindowManager, waitForWindow, windowGeometry } from '../support/desktop.mjs';
import { freePort, hostBinary, isolatedEnv, logMessages, makeTempDir } from '../support/host.mjs';

test('the window shows the studio and closing it exits with 0', { skip: !hasDisplay && 'no display' }, async () => {
  const wm = await startWindowManager();
  const dataDir = makeTempDir('window-');
  const port = await freePort();
  const proc = spawn(hostBinary, [`--port=${port}`, `--data-dir=${dataDir}`, '--ui=/'], {
    env: isolatedEnv(),
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  proc.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  try {
    const id = await waitForWindow('^Lumora$');
    const log = () => logMessages(fs.readFileSync(path.join(dataDir, 'lumora-desk.log'), 'utf8'));
    assert.ok(log().includes(`窗口打开: http://127.0.0.1:${port}/`));

    const geom = await windowGeometry(id);
    assert.ok(geom.WIDTH >= 1400 && geom.WIDTH <= 1440, `width ${geom.WIDTH}`);
    assert.ok(geom.HEIGHT >= 840 && geom.HEIGHT <= 900, `height ${geom.HEIGHT}`);

    // The page has rendered once the window holds more than a blank surface.
    const shot = path.join(dataDir, 'window.png');
    let colours = 0;
    for (let i = 0; i < 60 && colours < 16; i++) {
      await new Promise((r) => setTimeout(r, 500));
      colours = await colourCount(await screenshot(shot, id));
    }
    assert.ok(colours >= 16, `screenshot has ${colours} colours`);
    // The browser profile lives under the data folder.
    assert.ok(fs.existsSync(path.join(dataDir, 'WebView2')));

    await closeWindow('Lumora');
    const { code } = await Promise.race([
      exited,
      new Promise((_, rej) => setTimeout(() => rej(new Error('no exit after close')), 15000)),
    ]);
    assert.equal(code, 0, stderr);
    assert.equal(log().at(-1), '窗口已关闭，退出。');
  } finally {
    proc.kill('SIGKILL');
    wm.stop();
  }
});
