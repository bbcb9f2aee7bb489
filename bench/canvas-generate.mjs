// A generation of four 4 MB PNGs (as Base64 in the reply) through the host's
// proxy, against the same call made straight to the fake images endpoint (as a
// page would: the reply read and decoded as JSON). Also shown: the direct call's
// bare transfer without the JSON decoding, the strictest baseline. Prints the
// median times, the time the proxy adds, and the host's peak resident memory.
// Asserts nothing.
//
//   node bench/canvas-generate.mjs [--runs=15] [--mb=4] [--images=4]
import fs from 'node:fs';
import { makeNoisePNG, startFakeImages } from '../tests/fakes/images.mjs';
import { startHost } from '../tests/support/host.mjs';

const arg = (name, def) => {
  const hit = process.argv.find((a) => a.startsWith(`--${name}=`));
  return hit ? Number(hit.split('=')[1]) : def;
};
const RUNS = arg('runs', 15);
const MB = arg('mb', 4);
const IMAGES = arg('images', 4);
const KEY = 'sk-bench-0000';

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};
const statusKB = (pid, field) => {
  const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
  return m ? Number(m[1]) : NaN;
};
const mib = (bytes) => (bytes / 1024 / 1024).toFixed(1);

const images = Array.from({ length: IMAGES }, () => makeNoisePNG(MB * 1000 * 1000));
const payload = images.reduce((n, b) => n + b.length, 0);

const fake = await startFakeImages({ apiKey: KEY });
fake.setMode('b64', { images });
const host = await startHost();
try {
  const put = await fetch(`${host.url}api/config`, {
    method: 'PUT',
    body: JSON.stringify({ baseUrl: fake.url.replace(/\/v1$/, ''), apiKey: KEY }),
  });
  if (!put.ok) throw new Error(`settings: ${put.status}`);
  const rssBefore = statusKB(host.proc.pid, 'VmRSS') * 1024;

  const request = { prompt: 'bench', n: IMAGES, model: 'gpt-image-1', size: '1024x1024' };
  const callFake = () =>
    fetch(`${fake.url}/images/generations`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${KEY}` },
      body: JSON.stringify(request),
    });
  const direct = async () => {
    const body = await (await callFake()).json();
    if (body.data.length !== IMAGES) throw new Error('direct call returned too few images');
  };
  const transfer = async () => {
    const bytes = await (await callFake()).arrayBuffer();
    if (bytes.byteLength < payload) throw new Error('direct transfer too short');
  };
  const proxied = async () => {
    const r = await fetch(`${host.url}api/generate`, { method: 'POST', body: JSON.stringify(request) });
    const body = await r.json();
    if (r.status !== 200 || body.images.length !== IMAGES) throw new Error(`proxy: ${r.status} ${JSON.stringify(body)}`);
  };
  const time = async (fn) => {
    const t0 = process.hrtime.bigint();
    await fn();
    return Number(process.hrtime.bigint() - t0) / 1e6;
  };

  await direct();
  await proxied();
  const directMs = [];
  const transferMs = [];
  const proxyMs = [];
  for (let i = 0; i < RUNS; i++) {
    directMs.push(await time(direct));
    transferMs.push(await time(transfer));
    proxyMs.push(await time(proxied));
  }
  const d = median(directMs);
  const t = median(transferMs);
  const p = median(proxyMs);
  const peak = statusKB(host.proc.pid, 'VmHWM') * 1024;
  const replyBytes = Math.ceil(payload / 3) * 4;

  console.log(`images: ${IMAGES} x ${mib(payload / IMAGES)} MiB PNG = ${mib(payload)} MiB (${mib(replyBytes)} MiB as Base64)`);
  console.log(`runs: ${RUNS} of each, interleaved; medians below`);
  console.log(`direct call:   ${d.toFixed(1)} ms   (all: ${directMs.map((x) => x.toFixed(0)).join(', ')})`);
  console.log(`through proxy: ${p.toFixed(1)} ms   (all: ${proxyMs.map((x) => x.toFixed(0)).join(', ')})`);
  console.log(`direct, transfer only (no JSON decoding): ${t.toFixed(1)} ms`);
  console.log(`added by the proxy: ${(p - d).toFixed(1)} ms = ${(((p - d) / d) * 100).toFixed(1)} % over the direct call (goal: under 10 %)`);
  console.log(`                    ${(p - t).toFixed(1)} ms = ${(((p - t) / t) * 100).toFixed(1)} % over the bare transfer`);
  console.log(`host resident memory: ${mib(rssBefore)} MiB idle, peak ${mib(peak)} MiB`);
  console.log(
    `peak limit (4 x payload + 30 MB): ${mib(4 * payload + 30e6)} MiB -> ${peak < 4 * payload + 30e6 ? 'within' : 'over'}`,
  );
} finally {
  await host.stop();
  fs.rmSync(host.dataDir, { recursive: true, force: true });
  if (host.env.XDG_RUNTIME_DIR) fs.rmSync(host.env.XDG_RUNTIME_DIR, { recursive: true, force: true });
  await fake.close();
}
