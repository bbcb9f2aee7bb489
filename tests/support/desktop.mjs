// Helpers for tests that run real windows under Xvfb (started by `xvfb-run -a`).
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const hasDisplay = Boolean(process.env.DISPLAY);

/** A window manager, so windows get close boxes and Alt+F4 as on a desktop. */
export async function startWindowManager() {
  const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  // wmctrl answers once a manager that speaks the desktop protocol runs.
  for (let i = 0; i < 100; i++) {
    try {
      await run('wmctrl', ['-m']);
      break;
    } catch {
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  return { stop: () => wm.kill('SIGTERM') };
}

export async function findWindows(name) {
  try {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', name]);
    return stdout.split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

export async function waitForWindow(name, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const ids = await findWindows(name);
    if (ids.length) return ids[0];
    if (Date.now() > end) throw new Error(`no window named ${name}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Asks the window to close, as its close box does. */
export async function closeWindow(name) {
  await run('wmctrl', ['-c', name]);
}

export async function windowGeometry(id) {
  const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', id]);
  return Object.fromEntries(
    stdout
      .split('\n')
      .filter(Boolean)
      .map((l) => l.split('='))
      .map(([k, v]) => [k, Number(v)]),
  );
}

export async function screenshot(file, windowId = 'root') {
  await run('import', ['-window', windowId, file]);
  return file;
}

/** Number of distinct colours in an image: a blank screen has one or two. */
export async function colourCount(file) {
  const { stdout } = await run('/usr/bin/identify', ['-format', '%k', file]);
  return Number(stdout.trim());
}

export async function key(keys, windowId) {
  const args = windowId ? ['key', '--window', windowId, keys] : ['key', keys];
  await run('xdotool', args);
}

export async function type(text) {
  await run('xdotool', ['type', '--delay', '20', text]);
}
