// First load of the studio: bytes of the first script and style sheet as
// built (raw and gzip), and the time from navigation to the home page's
// first contentful paint in headless chromium against the real executable.
//
//   (cd studio && npm run build) && cmake --build --preset default
//   node bench/studio-first-load.mjs [--runs=10]
//
// LUMORA_BIN picks another executable; it must embed the same studio/dist.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { repoRoot, startHost } from '../tests/support/host.mjs';
import { launchBrowser } from '../tests/support/browser.mjs';

const runs = Number(process.argv.find((a) => a.startsWith('--runs='))?.split('=')[1] ?? 10);
const dist = path.join(repoRoot, 'studio', 'dist');

const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const gzipSize = (buf) => zlib.gzipSync(buf, { level: 9 }).length;

function firstLoadFiles() {
  const html = fs.readFileSync(path.join(dist, 'index.html'), 'utf8');
  const pick = (re) => [...html.matchAll(re)].map((m) => m[1]);
  return {
    entry: pick(/<script type="module"[^>]*src="\/([^"]+)"/g),
    preloads: pick(/<link rel="modulepreload"[^>]*href="\/([^"]+)"/g),
    styles: pick(/<link rel="stylesheet"[^>]*href="\/([^"]+)"/g),
  };
}

function sizes(files) {
  return files.map((file) => {
    const buf = fs.readFileSync(path.join(dist, file));
    return { file, bytes: buf.length, gzip: gzipSize(buf) };
  });
}

function report(label, rows) {
  for (const r of rows) console.log(`${label.padEnd(14)} ${r.file.padEnd(44)} ${kb(r.bytes).padStart(10)}  gzip ${kb(r.gzip).padStart(9)}`);
}

const files = firstLoadFiles();
const entry = sizes(files.entry);
const preloads = sizes(files.preloads);
const styles = sizes(files.styles);
report('first script', entry);
report('preloaded', preloads);
report('style sheet', styles);
const scripts = [...entry, ...preloads];
const total = (rows, key) => rows.reduce((s, r) => s + r[key], 0);
console.log(`first-load scripts total: ${kb(total(scripts, 'bytes'))}, gzip ${kb(total(scripts, 'gzip'))} (goal < 700 KB gzip)`);

const host = await startHost();
const browser = await launchBrowser();
try {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const page = await browser.context.newPage();
    await page.goto(host.url, { waitUntil: 'load' });
    await page.getByTestId('home-page').waitFor();
    const fcp = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const found = performance.getEntriesByName('first-contentful-paint')[0];
          if (found) return resolve(found.startTime);
          new PerformanceObserver((list) => resolve(list.getEntries()[0].startTime)).observe({ type: 'paint', buffered: true });
        }),
    );
    const domContentLoaded = await page.evaluate(
      () => performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd,
    );
    times.push(fcp);
    console.log(`run ${String(i + 1).padStart(2)}: first contentful paint ${fcp.toFixed(1)} ms (DOMContentLoaded ${domContentLoaded.toFixed(1)} ms)`);
    await page.close();
  }
  times.sort((a, b) => a - b);
  const mid = times.length / 2;
  const median = times.length % 2 ? times[Math.floor(mid)] : (times[mid - 1] + times[mid]) / 2;
  console.log(`median first contentful paint over ${runs} runs: ${median.toFixed(1)} ms (goal < 1000 ms)`);
} finally {
  await browser.close();
  await host.stop();
  fs.rmSync(host.dataDir, { recursive: true, force: true });
}
