// The canvas editor: nodes, dragging, wires, zoom and pan, saving.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { openNextProject, startBrowserEnv } from '../support/browser.mjs';

let env;
let page;

before(async () => {
  env = await startBrowserEnv();
});

after(async () => {
  await env?.close();
});

// Creates a project (optionally with a stored canvas) and opens it in a fresh page.
// With `clock`, the page's timers only run when the test advances them. The
// fake clock belongs to the whole browser context, so later pages let it run.
async function openCanvas(name, canvas, { clock = false } = {}) {
  const created = await env.api('/api/projects', { method: 'POST', body: { name } });
  assert.equal(created.status, 200, created.text);
  const id = created.data.id;
  if (canvas !== undefined) {
    const put = await env.api(`/api/projects/${id}`, { method: 'PUT', body: { canvas } });
    assert.equal(put.status, 200, put.text);
  }
  page = await openNextProject(env, id, { clock, previous: page });
  return id;
}

async function storedCanvas(id) {
  return (await env.api(`/api/projects/${id}`)).data.canvas;
}

function nextSave() {
  return page.waitForResponse((r) => r.request().method() === 'PUT' && r.url().includes('/api/projects/'));
}

async function viewOf() {
  const t = await page.locator('#world').evaluate((el) => el.style.transform);
  const m = /translate\(([-\d.e]+)px,\s*([-\d.e]+)px\) scale\(([-\d.e]+)\)/.exec(t);
  assert.ok(m, `unexpected world transform ${t}`);
  return { x: Number(m[1]), y: Number(m[2]), scale: Number(m[3]) };
}

async function stageBox() {
  return page.locator('#stage').boundingBox();
}

const nodeEl = (id) => page.locator(`.node[data-id="${id}"]`);

async function dragMouse(from, to, steps = 8) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up();
}

async function headPoint(id) {
  const b = await nodeEl(id).locator('.node-head').boundingBox();
  return { x: b.x + b.width - 30, y: b.y + b.height / 2 };
}

async function dragWire(fromId, toPoint) {
  const dot = await nodeEl(fromId).locator('.dot-out').boundingBox();
  await dragMouse({ x: dot.x + dot.width / 2, y: dot.y + dot.height / 2 }, toPoint);
}

const node = (id, type, x, y, extra = {}) => ({ id, type, x, y, w: 0, h: 0, text: '', prompt: '', images: [], ...extra });

describe('adding and deleting nodes', () => {
  test('each toolbar button adds its kind centred in the visible stage, selected', async () => {
    const id = await openCanvas('添加节点');
    const stage = await stageBox();
    const view = await viewOf();
    const kinds = [
      { button: '#addText', type: 'text', label: '文本', w: 280, h: 170 },
      { button: '#addImage', type: 'image', label: '图片', w: 300, h: 250 },
      { button: '#addGen', type: 'gen', label: '生成', w: 350, h: 340 },
    ];
    for (const k of kinds) {
      await page.locator(k.button).click();
      const last = page.locator('.node').last();
      assert.equal(await last.locator('.node-kind').innerText(), k.label);
      assert.equal(await last.locator('.node-title').innerText(), k.label);
      assert.match(await last.getAttribute('class'), /selected/);
      assert.equal(await page.locator('.node.selected').count(), 1);
    }
    assert.equal(await page.locator('.node-body textarea.text-input').getAttribute('placeholder'), '写点什么…');
    assert.equal(await page.locator('.node-empty').innerText(), '空（用「生成」节点产出图片后可连到这里）');
    assert.equal(await page.locator('.gen-prompt').getAttribute('placeholder'), '描述要生成的画面…');

    await nextSave();
    const doc = await storedCanvas(id);
    assert.equal(doc.nodes.length, 3);
    const centre = { x: (stage.width / 2 - view.x) / view.scale, y: (stage.height / 2 - view.y) / view.scale };
    kinds.forEach((k, i) => {
      const n = doc.nodes[i];
      assert.match(n.id, /^n[0-9a-z]+$/);
      assert.equal(n.type, k.type);
      assert.deepEqual([n.w, n.h], [k.w, k.h]);
      assert.deepEqual([n.x, n.y], [Math.round(centre.x - k.w / 2), Math.round(centre.y - k.h / 2)]);
      assert.equal(n.text, '');
      assert.equal(n.prompt, '');
      assert.deepEqual(n.images, []);
      assert.equal(n.settingsOpen, false);
      assert.equal('status' in n || 'error' in n, false);
      if (k.type === 'gen') {
        assert.deepEqual(n.settings, {
          ratio: '1:1',
          clarity: '1K',
          quality: '高',
          transparent: false,
          compression: 100,
          count: 1,
        });
      } else {
        assert.equal('settings' in n, false);
      }
    });
    assert.equal(new Set(doc.nodes.map((n) => n.id)).size, 3);
  });

  test('a double click on the empty stage adds a generation node around the pointer', async () => {
    const id = await openCanvas('双击', { nodes: [], connections: [], view: { x: 40, y: 20, scale: 2 } });
    const stage = await stageBox();
    const at = { x: stage.x + 600, y: stage.y + 400 };
    await page.mouse.dblclick(at.x, at.y);
    await page.locator('.node').waitFor();
    await nextSave();
    const [n] = (await storedCanvas(id)).nodes;
    assert.equal(n.type, 'gen');
    const wx = (600 - 40) / 2;
    const wy = (400 - 20) / 2;
    assert.deepEqual([n.x, n.y, n.w, n.h], [Math.round(wx - 165), Math.round(wy - 120), 350, 340]);
  });

  test('Delete removes the selected node with its wires in both directions; Backspace too', async () => {
    const id = await openCanvas('删除', {
      nodes: [node('a', 'text', 0, 0), node('b', 'text', 400, 0), node('c', 'text', 800, 0), node('d', 'text', 0, 300)],
      connections: [
        { id: 'c1', from: 'a', to: 'b' },
        { id: 'c2', from: 'b', to: 'c' },
        { id: 'c3', from: 'c', to: 'a' },
        { id: 'c4', from: 'a', to: 'd' },
      ],
      view: { x: 20, y: 20, scale: 1 },
    });
    assert.equal(await page.locator('#wires path').count(), 4);
    await page.mouse.click(...Object.values(await headPoint('b')));
    assert.match(await nodeEl('b').getAttribute('class'), /selected/);
    await page.keyboard.press('Delete');
    await nodeEl('b').waitFor({ state: 'detached' });
    assert.equal(await page.locator('#wires path').count(), 2);
    await nextSave();
    let doc = await storedCanvas(id);
    assert.deepEqual(
      doc.nodes.map((n) => n.id),
      ['a', 'c', 'd'],
    );
    assert.deepEqual(
      doc.connections.map((c) => c.id),
      ['c3', 'c4'],
    );

    await page.mouse.click(...Object.values(await headPoint('d')));
    await page.keyboard.press('Backspace');
    await nodeEl('d').waitFor({ state: 'detached' });
    await nextSave();
    doc = await storedCanvas(id);
    assert.deepEqual(
      doc.connections.map((c) => c.id),
      ['c3'],
    );
  });

  test('keys typed in a node text area never delete or deselect it', async () => {
    await openCanvas('打字', { nodes: [node('a', 'text', 0, 0)], connections: [], view: { x: 20, y: 20, scale: 1 } });
    await page.mouse.click(...Object.values(await headPoint('a')));
    const area = nodeEl('a').locator('textarea');
    await area.click();
    await area.type('abc');
    await area.press('Backspace');
    await area.press('Delete');
    await area.press('Escape');
    assert.equal(await area.inputValue(), 'ab');
    assert.equal(await page.locator('.node').count(), 1);
    assert.match(await nodeEl('a').getAttribute('class'), /selected/);
    // Escape outside a field clears the selection.
    await page.mouse.click(...Object.values(await headPoint('a')));
    await page.keyboard.press('Escape');
    assert.doesNotMatch(await nodeEl('a').getAttribute('class'), /selected/);
  });
});

describe('dragging and wiring', () => {
  test('a node moves by the pointer travel divided by the scale; a drag in its text area does not move it', async () => {
    const id = await openCanvas('拖动', {
      nodes: [node('a', 'text', 100, 100), node('b', 'text', 500, 100)],
      connections: [{ id: 'c1', from: 'a', to: 'b' }],
      view: { x: 0, y: 0, scale: 2 },
    });
    const wireBefore = await page.locator('#wires path').getAttribute('d');
    const start = await headPoint('a');
    const saved = nextSave();
    await dragMouse(start, { x: start.x + 120, y: start.y + 60 });
    await saved;
    const [a] = (await storedCanvas(id)).nodes;
    assert.deepEqual([a.x, a.y], [160, 130]);
    assert.notEqual(await page.locator('#wires path').getAttribute('d'), wireBefore);

    const area = nodeEl('b').locator('textarea');
    const box = await area.boundingBox();
    const before = await nodeEl('b').boundingBox();
    await dragMouse({ x: box.x + 20, y: box.y + 20 }, { x: box.x + 120, y: box.y + 80 });
    assert.deepEqual(await nodeEl('b').boundingBox(), before);
  });

  test('wires: own node and duplicates are refused, the opposite direction is added', async () => {
    // Timers stand still so an autosave cannot overwrite the status between steps.
    const id = await openCanvas(
      '连线',
      { nodes: [node('a', 'text', 0, 0), node('b', 'gen', 500, 0)], connections: [], view: { x: 20, y: 20, scale: 1 } },
      { clock: true },
    );
    const stage = await stageBox();
    const cases = [
      { what: 'onto its own node', from: 'a', to: 'a', status: '拖到另一个节点上松手即可连线', wires: 0 },
      { what: 'a to b', from: 'a', to: 'b', status: '已连线', wires: 1 },
      { what: 'a to b again', from: 'a', to: 'b', status: '拖到另一个节点上松手即可连线', wires: 1 },
      { what: 'b to a', from: 'b', to: 'a', status: '已连线', wires: 2 },
      { what: 'onto empty space', from: 'a', to: null, status: '就绪', wires: 2 },
    ];
    for (const c of cases) {
      const target = c.to ? await headPoint(c.to) : { x: stage.x + 300, y: stage.y + stage.height - 60 };
      await dragWire(c.from, target);
      assert.equal(await page.locator('#status').textContent(), c.status, c.what);
      assert.equal(await page.locator('#wires path').count(), c.wires, c.what);
    }
    const saved = nextSave();
    await page.clock.runFor(800);
    await saved;
    const doc = await storedCanvas(id);
    assert.deepEqual(
      doc.connections.map((c) => [c.from, c.to]),
      [
        ['a', 'b'],
        ['b', 'a'],
      ],
    );
    for (const c of doc.connections) assert.match(c.id, /^c[0-9a-z]+$/);
  });

  test('the loose end of a wire follows the pointer and is drawn while dragging', async () => {
    await openCanvas('拉线', { nodes: [node('a', 'text', 0, 0)], connections: [], view: { x: 20, y: 20, scale: 1 } });
    const dot = await nodeEl('a').locator('.dot-out').boundingBox();
    const stage = await stageBox();
    await page.mouse.move(dot.x + 5, dot.y + 5);
    await page.mouse.down();
    await page.mouse.move(stage.x + 700, stage.y + 300, { steps: 4 });
    const d = await page.locator('#wires path.dragging').getAttribute('d');
    assert.match(d, / 700 300$/);
    await page.mouse.up();
    assert.equal(await page.locator('#wires path').count(), 0);
  });
});

describe('pan and zoom', () => {
  test('panning the empty stage moves the view by the pointer travel and saves it', async () => {
    const id = await openCanvas('平移', { nodes: [node('a', 'text', 0, 0)], connections: [], view: { x: 10, y: 10, scale: 1 } });
    const stage = await stageBox();
    const saved = nextSave();
    await dragMouse({ x: stage.x + 700, y: stage.y + 400 }, { x: stage.x + 800, y: stage.y + 350 });
    assert.deepEqual(await viewOf(), { x: 110, y: -40, scale: 1 });
    await saved;
    assert.deepEqual((await storedCanvas(id)).view, { x: 110, y: -40, scale: 1 });
  });

  test('the wheel zooms between 20 % and 300 % and keeps the point under the pointer', async () => {
    await openCanvas('滚轮', { nodes: [node('a', 'text', 100, 50)], connections: [], view: { x: 0, y: 0, scale: 1 } });
    const corner = await nodeEl('a').boundingBox();
    // Put the pointer on the node's top-left corner: it must stay there.
    await page.mouse.move(corner.x, corner.y);
    const steps = [
      { delta: -200, label: `${Math.round(Math.exp(0.32) * 100)}%` },
      { delta: -5000, label: '300%' },
      { delta: -800, label: '300%' },
      { delta: 5000, label: '20%' },
      { delta: 400, label: '20%' },
      { delta: -300, label: `${Math.round(0.2 * Math.exp(0.48) * 100)}%` },
    ];
    for (const s of steps) {
      await page.mouse.wheel(0, s.delta);
      await page.waitForFunction((l) => document.getElementById('zoomValue').textContent === l, s.label);
      const now = await nodeEl('a').boundingBox();
      assert.ok(Math.abs(now.x - corner.x) < 1 && Math.abs(now.y - corner.y) < 1, `corner moved: ${JSON.stringify(now)}`);
    }
    // The page itself never scrolls.
    assert.equal(await page.evaluate(() => window.scrollY + document.documentElement.scrollTop), 0);
  });

  test('the wheel scrolls a node\'s image list while it can scroll, and zooms elsewhere', async () => {
    const images = Array.from({ length: 10 }, (_, i) => `/assets/none-${i}.png`);
    await openCanvas('滚动缩略图', { nodes: [node('g', 'gen', 0, 0, { images })], connections: [], view: { x: 20, y: 20, scale: 1 } });
    const list = nodeEl('g').locator('.gen-thumbs');
    const box = await list.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, 120);
    await page.waitForFunction(() => document.querySelector('.gen-thumbs').scrollTop > 0);
    assert.equal(await page.locator('#zoomValue').textContent(), '100%');
    const head = await nodeEl('g').locator('.node-head').boundingBox();
    await page.mouse.move(head.x + 20, head.y + 10);
    await page.mouse.wheel(0, 120);
    await page.waitForFunction(() => document.getElementById('zoomValue').textContent !== '100%');
  });

  test('the zoom buttons step by 1.2 about the stage centre, stop at the limits, and ⤢ resets', async () => {
    const id = await openCanvas('缩放按钮', { nodes: [], connections: [], view: { x: 0, y: 0, scale: 1 } });
    const stage = await stageBox();
    assert.equal(await page.locator('#zoomReset').getAttribute('title'), '重置视图');
    await page.locator('#zoomIn').click();
    assert.equal(await page.locator('#zoomValue').textContent(), '120%');
    const v = await viewOf();
    const cx = stage.width / 2;
    const cy = stage.height / 2;
    assert.ok(Math.abs(v.x - (cx - cx * 1.2)) < 1e-6 && Math.abs(v.y - (cy - cy * 1.2)) < 1e-6);
    await page.locator('#zoomReset').click();
    assert.deepEqual(await viewOf(), { x: 200, y: 110, scale: 1 });
    await page.locator('#zoomOut').click();
    assert.equal(await page.locator('#zoomValue').textContent(), '83%');
    for (let i = 0; i < 12; i++) await page.locator('#zoomOut').click();
    assert.equal(await page.locator('#zoomValue').textContent(), '20%');
    for (let i = 0; i < 16; i++) await page.locator('#zoomIn').click();
    assert.equal(await page.locator('#zoomValue').textContent(), '300%');
    await nextSave();
    assert.equal((await storedCanvas(id)).view.scale, 3);
  });
});

describe('saving', () => {
  test('edits are saved 700 ms after the last one; a reload shows the same document without run state', async () => {
    const id = await openCanvas(
      '自动保存',
      {
        nodes: [node('a', 'text', 0, 0), node('g', 'gen', 400, 0, { settings: { ratio: '16:9' } })],
        connections: [{ id: 'c1', from: 'a', to: 'g' }],
        view: { x: 30, y: 40, scale: 1 },
      },
      { clock: true },
    );
    const puts = [];
    page.on('request', (r) => r.method() === 'PUT' && puts.push(r.postDataJSON()));
    const area = nodeEl('a').locator('textarea');
    await area.click();
    for (const ch of '第一行') {
      await area.type(ch);
      await page.clock.runFor(400);
    }
    await page.clock.runFor(290);
    await page.waitForTimeout(100);
    assert.equal(puts.length, 0, 'nothing saved before 700 ms of quiet');
    const saved = nextSave();
    await page.clock.runFor(20);
    await saved;
    assert.equal(puts.length, 1, 'one save for a burst of typing');
    assert.deepEqual(Object.keys(puts[0]), ['canvas']);

    const first = await storedCanvas(id);
    assert.equal(first.nodes[0].text, '第一行');
    for (const n of first.nodes) {
      assert.equal('status' in n, false);
      assert.equal('error' in n, false);
      assert.deepEqual(Object.keys(n).slice(0, 9), ['id', 'type', 'x', 'y', 'w', 'h', 'text', 'prompt', 'images']);
    }
    // Normalised on open, so the stored settings are now complete.
    assert.deepEqual(first.nodes[1].settings, {
      ratio: '16:9',
      clarity: '1K',
      quality: '高',
      transparent: false,
      compression: 100,
      count: 1,
    });

    await page.reload();
    await page.locator('#canvasView').waitFor();
    assert.equal(await nodeEl('a').locator('textarea').inputValue(), '第一行');
    assert.equal(await page.locator('#wires path').count(), 1);
    assert.deepEqual(await viewOf(), { x: 30, y: 40, scale: 1 });
    assert.equal(await nodeEl('g').locator('.gen-note').innerText(), '1824x1024 · 高 · 1张');
  });

  const explicit = [
    { how: 'Ctrl+S', act: () => page.keyboard.press('Control+s') },
    { how: 'Ctrl+S while typing', act: () => nodeEl('a').locator('textarea').press('Control+s') },
    { how: 'the "保存" button', act: () => page.locator('#btnSave').click() },
    { how: 'going back to the list', act: () => page.locator('#btnProjects').click() },
  ];
  for (const e of explicit) {
    test(`${e.how} saves at once`, async () => {
      // The page's timers stand still, so only the explicit save can send anything.
      const id = await openCanvas(
        '立即保存',
        { nodes: [node('a', 'text', 0, 0)], connections: [], view: { x: 20, y: 20, scale: 1 } },
        { clock: true },
      );
      await page.evaluate(() => {
        window.__saveKeyPrevented = null;
        // Registered after the page's own handler, so that one has already run.
        window.addEventListener('keydown', (ev) => {
          if (ev.key === 's') window.__saveKeyPrevented = ev.defaultPrevented;
        });
      });
      const area = nodeEl('a').locator('textarea');
      await area.fill('马上');
      const puts = [];
      page.on('request', (r) => r.method() === 'PUT' && puts.push(Date.now()));
      const saved = nextSave();
      await e.act();
      await saved;
      assert.equal(puts.length, 1);
      assert.equal((await storedCanvas(id)).nodes[0].text, '马上');
      if (e.how.startsWith('Ctrl')) assert.equal(await page.evaluate(() => window.__saveKeyPrevented), true);
    });
  }

  test('closing the page with unsaved changes still saves them', async () => {
    const id = await openCanvas('关闭前', { nodes: [node('a', 'text', 0, 0)], connections: [], view: { x: 20, y: 20, scale: 1 } });
    await nodeEl('a').locator('textarea').fill('关闭前写的');
    await page.close({ runBeforeUnload: true });
    page = null;
    let text = '';
    for (let i = 0; i < 50 && text !== '关闭前写的'; i++) {
      await new Promise((r) => setTimeout(r, 50));
      text = (await storedCanvas(id)).nodes[0].text;
    }
    assert.equal(text, '关闭前写的');
  });

  test('a failed save shows "保存失败: " with the message and goes out again with the next change', async () => {
    const id = await openCanvas('保存失败', { nodes: [node('a', 'text', 0, 0)], connections: [], view: { x: 20, y: 20, scale: 1 } });
    let fail = true;
    await page.route('**/api/projects/*', (route) => {
      if (route.request().method() === 'PUT' && fail) {
        fail = false;
        return route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"保存失败: 磁盘已满"}' });
      }
      return route.continue();
    });
    const area = nodeEl('a').locator('textarea');
    await area.fill('一');
    await page.locator('#status.error').waitFor();
    assert.equal(await page.locator('#status').textContent(), '保存失败: 保存失败: 磁盘已满');
    assert.equal((await storedCanvas(id)).nodes[0].text, '');
    // Nothing is retried on its own; the next change sends everything.
    await page.waitForTimeout(900);
    assert.equal((await storedCanvas(id)).nodes[0].text, '');
    await area.fill('一二');
    await nextSave();
    assert.equal((await storedCanvas(id)).nodes[0].text, '一二');
    await page.locator('#status:not(.error)', { hasText: /^已保存 \S/ }).waitFor();
  });
});

describe('opening stored documents', () => {
  const cases = [
    {
      what: 'a node with width 0 gets its kind default; no view gives 200, 110, 100 %',
      canvas: { nodes: [node('a', 'image', 0, 0, { w: 0, h: 0 }), node('g', 'gen', 400, 0, { settingsOpen: true })], connections: [] },
      check: async () => {
        assert.deepEqual(await viewOf(), { x: 200, y: 110, scale: 1 });
        assert.equal(await page.locator('#zoomValue').textContent(), '100%');
        const a = await nodeEl('a').evaluate((el) => [el.style.width, el.style.height]);
        assert.deepEqual(a, ['300px', '250px']);
        const g = await nodeEl('g').evaluate((el) => [el.style.width, el.style.height]);
        assert.deepEqual(g, ['350px', '560px']);
      },
    },
    {
      what: 'a canvas stored as JSON text is parsed',
      canvas: JSON.stringify({ nodes: [node('t', 'text', 5, 5, { text: '来自文本' })], connections: [], view: { x: 1, y: 2, scale: 0.5 } }),
      check: async () => {
        assert.equal(await nodeEl('t').locator('textarea').inputValue(), '来自文本');
        assert.deepEqual(await viewOf(), { x: 1, y: 2, scale: 0.5 });
        assert.equal(await page.locator('#zoomValue').textContent(), '50%');
      },
    },
    {
      what: 'text that is not JSON opens an empty canvas',
      canvas: '{"nodes": [',
      check: async () => {
        assert.equal(await page.locator('.node').count(), 0);
        assert.deepEqual(await viewOf(), { x: 200, y: 110, scale: 1 });
        assert.equal(await page.locator('#status').textContent(), '已打开');
      },
    },
    {
      what: 'a wire to a missing node is not drawn; an unknown kind looks like a text node',
      canvas: {
        nodes: [node('a', 'text', 0, 0), node('x', 'sticker', 400, 0)],
        connections: [
          { id: 'c1', from: 'a', to: 'gone' },
          { id: 'c2', from: 'a', to: 'x' },
        ],
        view: { x: 0, y: 0, scale: 1 },
      },
      check: async () => {
        assert.equal(await page.locator('#wires path').count(), 1);
        assert.equal(await nodeEl('x').locator('.node-kind').innerText(), '文本');
        assert.deepEqual(await nodeEl('x').evaluate((el) => [el.style.width, el.style.height]), ['280px', '170px']);
      },
    },
    {
      what: 'a node with images shows their count as its title and the last image in an image node',
      canvas: {
        nodes: [node('i', 'image', 0, 0, { images: ['/assets/none-1.png', '/assets/none-2.png'] })],
        connections: [],
        view: { x: 0, y: 0, scale: 1 },
      },
      check: async () => {
        assert.equal(await nodeEl('i').locator('.node-title').innerText(), '2 张图');
        assert.equal(await nodeEl('i').locator('img').getAttribute('src'), '/assets/none-2.png');
      },
    },
    {
      what: 'image addresses that are not web addresses are neither shown nor opened',
      canvas: {
        nodes: [node('g', 'gen', 0, 0, { images: ['javascript:alert(1)', '/assets/none-1.png'] })],
        connections: [],
        view: { x: 0, y: 0, scale: 1 },
      },
      check: async () => {
        const thumbs = nodeEl('g').locator('.gen-thumbs img');
        assert.equal(await thumbs.count(), 1);
        assert.equal(await thumbs.getAttribute('src'), '/assets/none-1.png');
      },
    },
  ];
  for (const c of cases) {
    test(c.what, async () => {
      await openCanvas('打开', c.canvas);
      await c.check();
    });
  }
});

test('no script errors on any page', () => {
  assert.deepEqual(
    env.pageErrors.map((e) => e.message),
    [],
  );
});
