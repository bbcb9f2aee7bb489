// Carrying the earlier build's IndexedDB over into the window's profile at start.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { freePort, hostBinary, isolatedEnv, logMessages, makeTempDir, startHost } from '../support/host.mjs';

const origin = 'http_127.0.0.1_3210.indexeddb';
const sourceBase = (dataDir) => path.join(dataDir, 'IndexedDB', origin);
const targetDir = (dataDir) => path.join(dataDir, 'WebView2', 'EBWebView', 'Default', 'IndexedDB');
const linuxNote = (dataDir) =>
  `注意：Linux 版窗口使用 WebKitGTK，它的浏览器数据格式与 Chromium 不同，不会读取刚迁移的 IndexedDB 数据；旧数据仍完整保留在 ${path.join(dataDir, 'IndexedDB')}`;

function writeTree(root, files) {
  for (const [rel, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    fs.writeFileSync(path.join(root, rel), content);
  }
}

function readTree(root) {
  if (!fs.existsSync(root)) return null;
  const out = {};
  for (const e of fs.readdirSync(root, { recursive: true, withFileTypes: true })) {
    const full = path.join(e.parentPath ?? e.path, e.name);
    if (e.isFile()) out[path.relative(root, full)] = fs.readFileSync(full, 'utf8');
  }
  return out;
}

const leveldb = { CURRENT: 'MANIFEST-000001\n', 'MANIFEST-000001': 'manifest', '000003.log': 'records', LOCK: '' };
const blobs = { '1/00/3': 'blob three', '1/00/4': 'blob four', '1/01/7': crypto.randomBytes(64).toString('hex') };

async function startOnce(dataDir, args = []) {
  const host = await startHost({ dataDir, args });
  const log = logMessages(host.log());
  await host.stop();
  return log;
}

const migrationLines = (log) => log.filter((l) => /迁移|Electron|目标已存在|建目录失败|WebKitGTK/.test(l));

describe('profile migration', () => {
  test('nothing to migrate: one line, nothing created', async () => {
    const dataDir = makeTempDir('data-');
    const log = await startOnce(dataDir);
    assert.deepEqual(migrationLines(log), [`未发现可迁移的 Electron 数据（${sourceBase(dataDir)}.leveldb），跳过`]);
    assert.equal(fs.existsSync(path.join(dataDir, 'WebView2')), false);
  });

  test('both parts are copied once; later starts skip', async () => {
    const dataDir = makeTempDir('data-');
    writeTree(sourceBase(dataDir) + '.leveldb', leveldb);
    writeTree(sourceBase(dataDir) + '.blob', blobs);
    let log = await startOnce(dataDir);
    const target = targetDir(dataDir);
    assert.deepEqual(migrationLines(log), [`已迁移 2 个 IndexedDB 目录到 ${target}`, linuxNote(dataDir)]);
    assert.deepEqual(readTree(path.join(target, origin + '.leveldb')), leveldb);
    assert.deepEqual(readTree(path.join(target, origin + '.blob')), blobs);
    assert.deepEqual(fs.readdirSync(target).sort(), [origin + '.blob', origin + '.leveldb']);
    // The source is only read.
    assert.deepEqual(readTree(sourceBase(dataDir) + '.leveldb'), leveldb);

    log = await startOnce(dataDir);
    assert.deepEqual(migrationLines(log), [`目标已存在，跳过迁移: ${path.join(target, origin + '.leveldb')}`]);
  });

  test('only the database part', async () => {
    const dataDir = makeTempDir('data-');
    writeTree(sourceBase(dataDir) + '.leveldb', leveldb);
    const log = await startOnce(dataDir);
    assert.deepEqual(migrationLines(log), [`已迁移 1 个 IndexedDB 目录到 ${targetDir(dataDir)}`, linuxNote(dataDir)]);
    assert.equal(fs.existsSync(path.join(targetDir(dataDir), origin + '.blob')), false);
  });

  test('no-migrate leaves everything alone and says nothing', async () => {
    const dataDir = makeTempDir('data-');
    writeTree(sourceBase(dataDir) + '.leveldb', leveldb);
    const log = await startOnce(dataDir, ['--no-migrate']);
    assert.deepEqual(migrationLines(log), []);
    assert.equal(fs.existsSync(path.join(dataDir, 'WebView2')), false);
  });

  test('a source file that cannot be read fails its part only', async () => {
    const dataDir = makeTempDir('data-');
    writeTree(sourceBase(dataDir) + '.leveldb', leveldb);
    writeTree(sourceBase(dataDir) + '.blob', blobs);
    const broken = path.join(sourceBase(dataDir) + '.blob', '1', '00', '5');
    fs.symlinkSync(path.join(dataDir, 'gone'), broken);
    const log = await startOnce(dataDir);
    const target = targetDir(dataDir);
    assert.deepEqual(migrationLines(log), [
      `迁移失败 ${sourceBase(dataDir)}.blob -> ${path.join(target, origin + '.blob')}: stat ${broken}: No such file or directory`,
      `已迁移 1 个 IndexedDB 目录到 ${target}`,
      linuxNote(dataDir),
    ]);
    // No half-copied part is left behind.
    assert.deepEqual(fs.readdirSync(target), [origin + '.leveldb']);
  });

  test('a copy cut off half-way leaves no marker and completes at the next start', async () => {
    const dataDir = makeTempDir('data-');
    writeTree(sourceBase(dataDir) + '.leveldb', leveldb);
    writeTree(sourceBase(dataDir) + '.blob', blobs);
    // A pipe nobody writes to: the copy blocks on it, and the process is killed there.
    const stall = path.join(sourceBase(dataDir) + '.leveldb', 'MANIFEST-000001');
    fs.rmSync(stall);
    await new Promise((resolve, reject) =>
      spawn('mkfifo', [stall]).on('exit', (c) => (c === 0 ? resolve() : reject(new Error('mkfifo failed')))),
    );
    const port = await freePort();
    const proc = spawn(hostBinary, ['--serve-only', `--port=${port}`, `--data-dir=${dataDir}`], {
      env: isolatedEnv(),
      stdio: 'ignore',
    });
    const target = targetDir(dataDir);
    const staged = path.join(target, `.${origin}.migrating`, origin + '.leveldb', '000003.log');
    for (let i = 0; !fs.existsSync(staged); i++) {
      if (i > 200) throw new Error('the copy never started');
      await new Promise((r) => setTimeout(r, 25));
    }
    proc.kill('SIGKILL');
    await new Promise((r) => proc.on('exit', r));
    assert.equal(fs.existsSync(path.join(target, origin + '.leveldb')), false, 'no marker after a broken copy');
    assert.equal(fs.existsSync(path.join(target, origin + '.blob')), false);

    fs.rmSync(stall);
    fs.writeFileSync(stall, leveldb['MANIFEST-000001']);
    const log = await startOnce(dataDir);
    assert.deepEqual(migrationLines(log), [`已迁移 2 个 IndexedDB 目录到 ${target}`, linuxNote(dataDir)]);
    assert.deepEqual(readTree(path.join(target, origin + '.leveldb')), leveldb);
    assert.deepEqual(readTree(path.join(target, origin + '.blob')), blobs);
    assert.deepEqual(fs.readdirSync(target).sort(), [origin + '.blob', origin + '.leveldb']);
  });

  test('a part placed by an attempt that stopped before its marker is replaced', async () => {
    const dataDir = makeTempDir('data-');
    writeTree(sourceBase(dataDir) + '.leveldb', leveldb);
    writeTree(sourceBase(dataDir) + '.blob', blobs);
    const target = targetDir(dataDir);
    writeTree(path.join(target, origin + '.blob'), { '1/00/3': 'stale', 'extra': 'stale' });
    writeTree(path.join(target, `.${origin}.migrating`), { 'leftover/x': 'x' });
    const log = await startOnce(dataDir);
    assert.deepEqual(migrationLines(log), [`已迁移 2 个 IndexedDB 目录到 ${target}`, linuxNote(dataDir)]);
    assert.deepEqual(readTree(path.join(target, origin + '.blob')), blobs);
    assert.deepEqual(fs.readdirSync(target).sort(), [origin + '.blob', origin + '.leveldb']);
  });
});
