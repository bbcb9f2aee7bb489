// The native folder dialog behind /api/pick-folder, driven by mouse and keyboard.
// It runs on an X display of its own, so window tests running alongside (which close
// windows by name and start window managers) cannot touch its windows.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { freePort, hostBinary, isolatedEnv, makeTempDir, startHost } from '../support/host.mjs';

const execFileP = promisify(execFile);
const skip = !fs.existsSync('/usr/bin/Xvfb') && 'Xvfb is not installed';

let display;
let xvfb;
const run = (cmd, args) => execFileP(cmd, args, { env: { ...process.env, DISPLAY: display } });

before(async () => {
  if (skip) return;
  xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  display = await new Promise((resolve, reject) => {
    let out = '';
    xvfb.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(`:${out.trim()}`);
    });
    xvfb.on('exit', () => reject(new Error('Xvfb ended before it was ready')));
  });
});

after(() => xvfb?.kill('SIGTERM'));

async function post(url, route, body) {
  const r = await fetch(url + route, { method: 'POST', ...(body === undefined ? {} : { body: JSON.stringify(body) }) });
  return { status: r.status, data: await r.json() };
}

async function isViewable(id) {
  const { stdout } = await run('xwininfo', ['-id', String(id)]);
  return /Map State: IsViewable/.test(stdout);
}

async function transientFor(id) {
  const { stdout } = await run('xprop', ['-id', id, 'WM_TRANSIENT_FOR']);
  const m = stdout.match(/window id # (0x[0-9a-f]+)/);
  return m ? Number.parseInt(m[1], 16) : null;
}

async function geometry(id) {
  const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', id]);
  return Object.fromEntries(stdout.split('\n').filter(Boolean).map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
}

// No window manager runs here: the dialog is raised and focused directly.
async function bringToFront(id) {
  await run('xdotool', ['windowraise', id]);
  await run('xdotool', ['windowfocus', '--sync', id]);
}

async function waitForWindow(pid, title, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      const { stdout } = await run('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid), '--name', `^${title}$`]);
      const ids = stdout.split('\n').filter(Boolean);
      if (ids.length) return ids[0];
    } catch {
      /* not there yet */
    }
    if (Date.now() > end) throw new Error(`no window ${title} of process ${pid}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function click(id, x, y) {
  await run('xdotool', ['mousemove', '--sync', '--window', id, String(x), String(y), 'click', '1']);
}

// Positions inside the dialog: the first row of the file list, and its two buttons
// at the bottom right.
const firstRow = { x: 201, y: 83 };
const chooseButton = (g) => ({ x: g.WIDTH - 50, y: g.HEIGHT - 24 });
const cancelButton = (g) => ({ x: g.WIDTH - 139, y: g.HEIGHT - 24 });

// A home folder holding one folder: the dialog opens there, so it is the first row.
function makeHome() {
  const home = makeTempDir('home-');
  fs.mkdirSync(path.join(home, '目标 文件夹'));
  return home;
}

async function withShotOnFailure(name, fn) {
  try {
    await fn();
  } catch (err) {
    const shot = path.join(makeTempDir('shot-'), `${name}.png`);
    await run('import', ['-window', 'root', shot]).catch(() => {});
    err.message += `\nscreenshot: ${shot}`;
    throw err;
  }
}

describe('folder dialog in the window', { skip }, () => {
  let proc;
  let url;
  let home;
  let mainWindow;
  before(async () => {
    home = makeHome();
    const port = await freePort();
    url = `http://127.0.0.1:${port}/`;
    proc = spawn(hostBinary, [`--port=${port}`, `--data-dir=${makeTempDir('data-')}`], {
      env: isolatedEnv({ HOME: home, DISPLAY: display }),
      stdio: 'ignore',
    });
    mainWindow = await waitForWindow(proc.pid, 'Lumora');
  });
  after(() => {
    proc?.kill('SIGKILL');
  });

  test('a pick returns the folder, owned by the main window, while other requests go on', async () => {
    await withShotOnFailure('pick', async () => {
      const pick = post(url, 'api/pick-folder', { title: '挑选保存目录' });
      const dialog = await waitForWindow(proc.pid, '挑选保存目录');
      assert.equal(await transientFor(dialog), Number(mainWindow));

      // The dialog holds only its own request.
      const health = await fetch(url + 'api/health');
      assert.equal(health.status, 200);
      const bound = await post(url, 'api/save-path', { projectId: 'p1', path: home });
      assert.deepEqual(bound.data, { ok: true, path: home });

      await bringToFront(dialog);
      const g = await geometry(dialog);
      await click(dialog, firstRow.x, firstRow.y);
      const b = chooseButton(g);
      await click(dialog, b.x, b.y);
      assert.deepEqual(await pick, { status: 200, data: { canceled: false, path: path.join(home, '目标 文件夹') } });
    });
  });

  test('Escape cancels; the default title is used without a body', async () => {
    await withShotOnFailure('escape', async () => {
      const pick = post(url, 'api/pick-folder');
      const dialog = await waitForWindow(proc.pid, '选择保存目录');
      await bringToFront(dialog);
      await run('xdotool', ['key', 'Escape']);
      assert.deepEqual(await pick, { status: 200, data: { canceled: true, path: '' } });
    });
  });
});

describe('folder dialog in serve-only mode', { skip }, () => {
  let host;
  before(async () => {
    host = await startHost({ env: isolatedEnv({ HOME: makeHome(), DISPLAY: display }) });
  });
  after(async () => {
    await host?.stop();
  });

  test('opens without an owner; its cancel button answers canceled', async () => {
    await withShotOnFailure('serve-only', async () => {
      const pick = post(host.url, 'api/pick-folder', { title: '  ' });
      const dialog = await waitForWindow(host.proc.pid, '选择保存目录');
      // GDK may mark an unowned dialog transient for its hidden group leader; what
      // matters is that no visible window owns it.
      const owner = await transientFor(dialog);
      assert.ok(owner === null || !(await isViewable(owner)), `owned by visible window ${owner}`);
      await bringToFront(dialog);
      const g = await geometry(dialog);
      const c = cancelButton(g);
      await click(dialog, c.x, c.y);
      assert.deepEqual(await pick, { status: 200, data: { canceled: true, path: '' } });
    });
  });

  test('two dialogs at once are answered independently', async () => {
    await withShotOnFailure('two', async () => {
      const first = post(host.url, 'api/pick-folder', { title: '第一个' });
      const second = post(host.url, 'api/pick-folder', { title: '第二个' });
      const d1 = await waitForWindow(host.proc.pid, '第一个');
      const d2 = await waitForWindow(host.proc.pid, '第二个');
      // Side by side, so each click can only land on the dialog it is meant for.
      await run('xdotool', ['windowmove', '--sync', d1, '1100', '0']);
      await run('xdotool', ['windowmove', '--sync', d2, '0', '0']);
      await bringToFront(d2);
      const g = await geometry(d2);
      await click(d2, firstRow.x, firstRow.y);
      const b = chooseButton(g);
      await click(d2, b.x, b.y);
      const r2 = await second;
      assert.equal(r2.data.canceled, false);
      await bringToFront(d1);
      await run('xdotool', ['key', 'Escape']);
      assert.deepEqual((await first).data, { canceled: true, path: '' });
    });
  });
});
