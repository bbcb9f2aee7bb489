// Upload of one large file to /api/save-media against the real host, compared
// with a plain local copy of the same file. Prints throughput and the host's peak
// resident memory. Asserts nothing.
//
//   node bench/save-media.mjs [--mib=1024] [--runs=3]
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startHost } from '../tests/support/host.mjs';

const arg = (name, def) => {
  const hit = process.argv.find((a) => a.startsWith(`--${name}=`));
  return hit ? Number(hit.split('=')[1]) : def;
};
const MIB = arg('mib', 1024);
const RUNS = arg('runs', 3);
// Which field orders to measure: "last" (the studio's), "first", or both.
const ORDERS = (process.argv.find((a) => a.startsWith('--orders='))?.split('=')[1] ?? 'last,first').split(',');
const SIZE = MIB * 1024 * 1024;

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lumora-bench-'));
const source = path.join(work, 'source.bin');
const target = path.join(work, 'target');
fs.mkdirSync(target);

function makeSource() {
  const fd = fs.openSync(source, 'w');
  const chunk = crypto.randomBytes(8 * 1024 * 1024);
  for (let written = 0; written < SIZE; written += chunk.length) {
    fs.writeSync(fd, chunk, 0, Math.min(chunk.length, SIZE - written));
  }
  fs.closeSync(fd);
}

function sha256(file) {
  return execFileSync('sha256sum', [file]).toString().split(' ')[0];
}

function memoryOf(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (key) => Number(status.match(new RegExp(`${key}:\\s+(\\d+) kB`))[1]);
  return { rss: kb('VmRSS') / 1024, peak: kb('VmHWM') / 1024 };
}

// curl streams the file from disk as it sends it, so the client costs little and the
// figure is the host's. "last" is the studio's field order (projectId, name, file).
function upload(port, fileFirst) {
  const fields = ['-F', 'projectId=bench', '-F', 'name=big.bin'];
  const file = ['-F', `file=@${source};filename=big.bin`];
  const args = ['-sS', '--fail-with-body', ...(fileFirst ? [...file, ...fields] : [...fields, ...file])];
  const out = execFileSync('curl', [...args, `http://127.0.0.1:${port}/api/save-media`]);
  return JSON.parse(out.toString());
}

const rate = (ms) => `${((SIZE / (1024 * 1024)) / (ms / 1000)).toFixed(0)} MiB/s`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

makeSource();
const digest = sha256(source);
const host = await startHost();
try {
  const bind = await fetch(host.url + 'api/save-path', {
    method: 'POST',
    body: JSON.stringify({ projectId: 'bench', path: target }),
  });
  if (bind.status !== 200) throw new Error(await bind.text());
  const idle = memoryOf(host.proc.pid);

  const copies = [];
  const userCopies = [];
  const uploads = { last: [], first: [] };
  for (let run = 0; run < RUNS; run++) {
    const copy = path.join(work, `copy-${run}.bin`);
    let t = performance.now();
    // A plain byte copy; no reflinks, so both sides really write the data.
    execFileSync('cp', ['--reflink=never', source, copy]);
    copies.push(performance.now() - t);
    fs.rmSync(copy);
    // The same through user space, 1 MiB reads and writes: what an upload has to do.
    t = performance.now();
    execFileSync('dd', [`if=${source}`, `of=${copy}`, 'bs=1M', 'status=none']);
    userCopies.push(performance.now() - t);
    fs.rmSync(copy);

    for (const order of ORDERS) {
      t = performance.now();
      const reply = upload(host.port, order === 'first');
      uploads[order].push(performance.now() - t);
      if (reply.bytes !== SIZE) throw new Error(`wrote ${reply.bytes} bytes`);
      if (run === 0 && sha256(reply.path) !== digest) throw new Error('saved file differs from the source');
      fs.rmSync(reply.path);
    }
  }
  const mem = memoryOf(host.proc.pid);
  const copyMs = median(copies);
  const userMs = median(userCopies);
  console.log(`file: ${MIB} MiB, ${RUNS} runs, medians`);
  console.log(`plain copy, cp (copied inside the kernel): ${copyMs.toFixed(0)} ms  ${rate(copyMs)}`);
  console.log(`plain copy, dd bs=1M (through user space): ${userMs.toFixed(0)} ms  ${rate(userMs)}`);
  const labels = { last: 'upload, file after projectId (studio order)', first: 'upload, file before projectId' };
  for (const order of ORDERS) {
    const ms = median(uploads[order]);
    const pct = (ref) => `${((ref / ms) * 100).toFixed(0)}%`;
    console.log(`${labels[order]}: ${ms.toFixed(0)} ms  ${rate(ms)}  (${pct(copyMs)} of cp, ${pct(userMs)} of dd)`);
  }
  console.log(`host memory: idle ${idle.rss.toFixed(1)} MiB, peak resident ${mem.peak.toFixed(1)} MiB`);
} finally {
  await host.stop();
  fs.rmSync(work, { recursive: true, force: true });
}
