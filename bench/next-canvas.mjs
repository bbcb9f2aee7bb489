// Canvas page under load: a project of 500 nodes and 500 wires in headless
// chromium against the real host. Prints frame times (requestAnimationFrame
// timestamps) while dragging a node and while panning, and the time from
// opening the project to its first drawn frame. Asserts nothing.
//
//   node bench/next-canvas.mjs [--frames=240] [--opens=5]
import fs from 'node:fs';
import { launchBrowser, callApi } from '../tests/support/browser.mjs';
import { startHost } from '../tests/support/host.mjs';

const arg = (name, def) => {
  const hit = process.argv.find((a) => a.startsWith(`--${name}=`));
  return hit ? Number(hit.split('=')[1]) : def;
};
const FRAMES = arg('frames', 240);
const OPENS = arg('opens', 5);
const NODES = 500;
const WIRES = 500;

// Small deterministic generator so every run measures the same canvas.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

function buildCanvas() {
  const rand = random(42);
  const kinds = ['text', 'image', 'gen'];
  const nodes = [];
  const cols = 25;
  for (let i = 0; i < NODES; i++) {
    const type = kinds[i % 3];
    nodes.push({
      id: `n${i}`,
      type,
      x: (i % cols) * 420,
      y: Math.floor(i / cols) * 420,
      w: 0,
      h: 0,
      text: type === 'text' ? `节点 ${i}` : '',
      prompt: type === 'gen' ? `提示词 ${i}` : '',
      images: [],
      settingsOpen: false,
    });
  }
  const connections = [];
  const seen = new Set();
  // Node 0 gets a handful of wires so the drag moves some of them.
  for (let k = 1; k <= 8; k++) {
    connections.push({ id: `c${connections.length}`, from: 'n0', to: `n${k}` });
    seen.add(`n0>n${k}`);
  }
  while (connections.length < WIRES) {
    const a = Math.floor(rand() * NODES);
    const b = Math.min(NODES - 1, a + 1 + Math.floor(rand() * 30));
    const key = `n${a}>n${b}`;
    if (a === b || seen.has(key)) continue;
    seen.add(key);
    connections.push({ id: `c${connections.length}`, from: `n${a}`, to: `n${b}` });
  }
  return { nodes, connections, view: { x: 60, y: 60, scale: 1 } };
}

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.max(0, Math.ceil(q * v.length) - 1))];
  return { n: v.length, median: at(0.5), p95: at(0.95), max: v[v.length - 1], over: v.filter((x) => x > 20).length };
}

const fmt = (x) => x.toFixed(1).padStart(7);

// Runs in the page: drives a gesture with synthetic pointer events, one move per
// animation frame, and returns the rAF timestamps and the time spent in the handlers.
// "idle" sends its moves to the empty body, so nothing on the canvas changes.
async function measureGesture(page, kind, frames) {
  return page.evaluate(
    ({ kind, frames }) =>
      new Promise((resolve) => {
        const stage = document.getElementById('stage');
        const sr = stage.getBoundingClientRect();
        let target;
        let x;
        let y;
        if (kind === 'idle') {
          target = document.body;
          x = 0;
          y = 0;
        } else if (kind === 'drag') {
          target = document.querySelector('.node[data-id="n0"] .node-head');
          const r = target.getBoundingClientRect();
          x = r.left + r.width / 2;
          y = r.top + r.height / 2;
        } else {
          // Just inside the stage's top-left corner, left empty by the view offset.
          target = stage;
          x = sr.left + 20;
          y = sr.top + 20;
        }
        const ev = (type, cx, cy) =>
          new PointerEvent(type, { bubbles: true, cancelable: true, clientX: cx, clientY: cy, button: 0, buttons: 1, pointerId: 1, isPrimary: true });
        target.dispatchEvent(ev('pointerdown', x, y));
        const stamps = [];
        const work = [];
        let i = 0;
        const step = (ts) => {
          stamps.push(ts);
          if (i >= frames) {
            window.dispatchEvent(ev('pointerup', x, y));
            resolve({ stamps, work });
            return;
          }
          i++;
          // A loop 300 px wide so the gesture keeps moving.
          const dx = Math.sin(i / 20) * 150 + i * 0.5;
          const dy = Math.cos(i / 25) * 80;
          const t0 = performance.now();
          window.dispatchEvent(ev('pointermove', x + dx, y + dy));
          work.push(performance.now() - t0);
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
    { kind, frames },
  );
}

function intervals(stamps) {
  const out = [];
  for (let i = 1; i < stamps.length; i++) out.push(stamps[i] - stamps[i - 1]);
  return out;
}

async function main() {
  const host = await startHost();
  const browser = await launchBrowser({ viewport: { width: 1440, height: 900 } });
  try {
    const created = await callApi(host.url, '/api/projects', { method: 'POST', body: { name: '性能测试' } });
    const id = created.data.id;
    const canvas = buildCanvas();
    const put = await callApi(host.url, `/api/projects/${id}`, { method: 'PUT', body: { canvas } });
    if (put.status !== 200) throw new Error(`could not store the canvas: ${put.status} ${put.text}`);

    const page = browser.context.pages()[0] || (await browser.context.newPage());
    page.on('pageerror', (e) => console.error('page error:', e.message));
    await page.goto(new URL('next/', host.url).href);
    await page.locator(`#grid .card[data-id="${id}"]`).waitFor();

    // Opening: from the click on the card to the frame after the nodes are in.
    const opens = [];
    for (let k = 0; k < OPENS; k++) {
      const ms = await page.evaluate(
        (pid) =>
          new Promise((resolve) => {
            const world = document.getElementById('world');
            const card = document.querySelector(`#grid .card[data-id="${pid}"]`);
            const t0 = performance.now();
            const done = () => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)));
            const obs = new MutationObserver(() => {
              if (world.children.length > 0) {
                obs.disconnect();
                done();
              }
            });
            obs.observe(world, { childList: true });
            card.click();
          }),
        id,
      );
      opens.push(ms);
      if (k < OPENS - 1) {
        await page.locator('#btnProjects').click();
        await page.locator(`#grid .card[data-id="${id}"]`).waitFor();
      }
    }
    const nodeCount = await page.locator('.node').count();
    const wireCount = await page.locator('#wires path').count();

    // Let the first paint settle, then measure each gesture once to warm up and once for real.
    await page.waitForTimeout(500);
    const results = {};
    // "idle" runs the same frame loop without a gesture: the floor of this machine.
    for (const kind of ['idle', 'drag', 'pan']) {
      await measureGesture(page, kind, 30);
      const r = await measureGesture(page, kind, FRAMES);
      results[kind] = { frame: stats(intervals(r.stamps)), work: stats(r.work) };
    }
    // The gestures schedule a save of the 500-node document; let it finish.
    await page.waitForTimeout(1200);

    const o = stats(opens);
    console.log(`canvas: ${nodeCount} nodes and ${wireCount} wires drawn (chromium headless, ${FRAMES} frames per gesture)`);
    console.log('');
    console.log('gesture   frame interval (ms)                       pointer handler (ms)');
    console.log('          median     p95     max      n  >20ms     median     p95     max');
    for (const [kind, r] of Object.entries(results)) {
      console.log(
        `${kind.padEnd(6)} ${fmt(r.frame.median)} ${fmt(r.frame.p95)} ${fmt(r.frame.max)} ${String(r.frame.n).padStart(6)} ${String(r.frame.over).padStart(6)}    ${fmt(r.work.median)} ${fmt(r.work.p95)} ${fmt(r.work.max)}`,
      );
    }
    console.log('');
    console.log(
      `open project -> first drawn frame (ms, ${o.n} opens): median ${o.median.toFixed(1)}, p95 ${o.p95.toFixed(1)}, max ${o.max.toFixed(1)}`,
    );
    console.log('goal: frame interval p95 under 16.7 ms');
  } finally {
    await browser.close();
    await host.stop();
    fs.rmSync(host.dataDir, { recursive: true, force: true });
    if (host.env.XDG_RUNTIME_DIR) fs.rmSync(host.env.XDG_RUNTIME_DIR, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
