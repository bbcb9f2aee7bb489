// Starts the real lumora executable for process and browser tests.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export const hostBinary =
  process.env.LUMORA_BIN || path.join(repoRoot, 'build', process.platform === 'win32' ? 'lumora.exe' : 'lumora');

export function makeTempDir(prefix = 'lumora-test-') {
  const base = path.join(repoRoot, 'tests', '.tmp');
  fs.mkdirSync(base, { recursive: true });
  return fs.mkdtempSync(path.join(base, prefix));
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// Each test host gets its own runtime folder so the per-session instance lock
// does not make parallel test hosts see each other as a second instance.
export function isolatedEnv(extra = {}) {
  const runtime = makeTempDir('runtime-');
  fs.chmodSync(runtime, 0o700);
  return { ...process.env, XDG_RUNTIME_DIR: runtime, ...extra };
}

/** Runs the executable to completion; resolves with { code, stdout, stderr }. */
export function runHost(args, { env = isolatedEnv(), timeoutMs = 20000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(hostBinary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`lumora did not exit within ${timeoutMs} ms; stderr:\n${stderr}`));
    }, timeoutMs);
    child.on('error', reject);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

/**
 * Starts `lumora --serve-only` on a free port with a temporary data folder and
 * waits until /api/health answers.
 * Returns { url, port, dataDir, dataRoot, proc, env, log(), stderr(), stop() }.
 */
export async function startHost({ dataDir, port, args = [], env, readyTimeoutMs = 15000 } = {}) {
  dataDir ??= makeTempDir('data-');
  port ??= await freePort();
  env ??= isolatedEnv();
  const proc = spawn(hostBinary, ['--serve-only', `--port=${port}`, `--data-dir=${dataDir}`, ...args], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  let stdout = '';
  proc.stderr.on('data', (d) => (stderr += d));
  proc.stdout.on('data', (d) => (stdout += d));
  let exited = null;
  const exitPromise = new Promise((resolve) => proc.on('exit', (code, signal) => resolve((exited = { code, signal }))));
  const deadline = Date.now() + readyTimeoutMs;
  // Port 0 lets the host pick from its default ports; learn which from its log line.
  while (port === 0) {
    const m = stderr.match(/本地服务: http:\/\/127\.0\.0\.1:(\d+)\//);
    if (m) port = Number(m[1]);
    else if (exited || Date.now() > deadline) throw new Error(`lumora did not report its port:\n${stderr}`);
    else await new Promise((r) => setTimeout(r, 20));
  }
  const url = `http://127.0.0.1:${port}/`;
  for (;;) {
    if (exited) throw new Error(`lumora exited early (${JSON.stringify(exited)}):\n${stderr}`);
    try {
      const r = await fetch(url + 'api/health');
      if (r.ok) break;
    } catch {
      /* not up yet */
    }
    if (Date.now() > deadline) {
      proc.kill('SIGKILL');
      throw new Error(`lumora did not answer on ${url} within ${readyTimeoutMs} ms:\n${stderr}`);
    }
    await new Promise((r) => setTimeout(r, 20));
  }
  return {
    url,
    port,
    dataDir,
    dataRoot: path.join(dataDir, 'lumora-data'),
    proc,
    env,
    log: () => fs.readFileSync(path.join(dataDir, 'lumora-desk.log'), 'utf8'),
    stderr: () => stderr,
    stdout: () => stdout,
    exited: () => exited,
    async stop() {
      if (!exited) {
        proc.kill('SIGTERM');
        const t = setTimeout(() => proc.kill('SIGKILL'), 3000);
        await exitPromise;
        clearTimeout(t);
      }
    },
  };
}

/** Log lines without their date and time prefix. */
export function logMessages(text) {
  return text
    .split('\n')
    .filter(Boolean)
    .map((l) => l.replace(/^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2}\.\d{6} /, ''));
}
