// Pure helpers of the canvas page, loaded straight from next/app.js.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const appPath = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../next/app.js');

// The page is a classic script; run it with a `module` object so it hands
// over its helpers (without a document it stops before touching the page).
function loadHelpers() {
  const module = { exports: {} };
  new Function('module', fs.readFileSync(appPath, 'utf8'))(module);
  return module.exports;
}

const h = loadHelpers();

describe('size from ratio and clarity', () => {
  const table = [
    ['1:1', '1024x1024', '2048x2048', '4096x4096'],
    ['4:3', '1360x1024', '2736x2048', '5456x4096'],
    ['3:4', '1024x1360', '2048x2736', '4096x5456'],
    ['16:9', '1824x1024', '3648x2048', '7280x4096'],
    ['9:16', '1024x1824', '2048x3648', '4096x7280'],
    ['3:2', '1536x1024', '3072x2048', '6144x4096'],
    ['2:3', '1024x1536', '2048x3072', '4096x6144'],
    ['21:9', '2384x1024', '4784x2048', '9552x4096'],
    ['9:21', '1024x2384', '2048x4784', '4096x9552'],
  ];
  for (const [ratio, k1, k2, k4] of table) {
    test(ratio, () => {
      assert.deepEqual(
        ['1K', '2K', '4K'].map((c) => h.sizeFor(ratio, c)),
        [k1, k2, k4],
      );
    });
  }

  const odd = [
    { ratio: 'auto', clarity: '4K', size: 'auto' },
    { ratio: '', clarity: '1K', size: 'auto' },
    { ratio: undefined, clarity: '1K', size: 'auto' },
    { ratio: '16:9', clarity: '8K', size: '1824x1024', why: 'an unknown clarity counts as 1024' },
    { ratio: '2:2', clarity: '2K', size: '2048x2048', why: 'any square ratio' },
    { ratio: '5:4', clarity: '1K', size: '1280x1024' },
  ];
  for (const c of odd) {
    test(`${JSON.stringify(c.ratio)} at ${c.clarity} gives ${c.size}`, () => {
      assert.equal(h.sizeFor(c.ratio, c.clarity), c.size, c.why);
    });
  }

  test('aligning to sixteen rounds halves up and never goes below 64', () => {
    const cases = [
      [0, 64],
      [10, 64],
      [71, 64],
      [72, 80],
      [1365.33, 1360],
      [1368, 1376],
      [1367.99, 1360],
    ];
    for (const [v, want] of cases) assert.equal(h.align16(v), want, `align16(${v})`);
  });
});

describe('size summary and request body', () => {
  const cases = [
    { settings: h.DEFAULT_SETTINGS, note: '1024x1024 · 高 · 1张' },
    { settings: { ...h.DEFAULT_SETTINGS, ratio: 'auto', quality: 'MAX', count: 4 }, note: '自动比例 · MAX · 4张' },
    { settings: { ...h.DEFAULT_SETTINGS, ratio: '16:9', clarity: '2K', quality: '低', count: 2 }, note: '3648x2048 · 低 · 2张' },
  ];
  for (const c of cases) {
    test(c.note, () => assert.equal(h.sizeSummary(c.settings), c.note));
  }

  test('the defaults ask for one 1024x1024 image of quality 高, opaque, compression 100', () => {
    assert.deepEqual(h.generateBody('  橘猫 ', h.DEFAULT_SETTINGS), {
      prompt: '橘猫',
      size: '1024x1024',
      n: 1,
      quality: '高',
      transparent: false,
      compression: 100,
    });
    assert.equal(h.generateBody(' \n ', h.DEFAULT_SETTINGS).prompt, '');
  });

  test('the count stepper stays within 1 to 4', () => {
    assert.deepEqual(
      [-3, 0, 1, 2, 4, 5].map(h.clampCount),
      [1, 1, 1, 2, 4, 4],
    );
  });
});

describe('wire geometry', () => {
  const cases = [
    { what: 'short distance: the bend is at least 40', ends: [0, 0, 50, 20], d: 'M0 0 C40 0 10 20 50 20' },
    { what: 'long distance: 0.42 of the horizontal gap', ends: [100, 50, 600, 250], d: 'M100 50 C310 50 390 250 600 250' },
    { what: 'target to the left: distance is absolute', ends: [500, 10, 0, 10], d: 'M500 10 C710 10 -210 10 0 10' },
    { what: 'fractions are kept to two decimals', ends: [0.123, 0, 300.456, 1.006], d: 'M0.12 0 C126.26 0 174.32 1.01 300.46 1.01' },
  ];
  for (const c of cases) {
    test(c.what, () => assert.equal(h.wirePath(...c.ends), c.d));
  }

  test('ends sit 26 px below the top on the right edge of the source and the left edge of the target, in screen pixels', () => {
    const from = { x: 10, y: 20, w: 280, h: 170 };
    const to = { x: 500, y: -40, w: 350, h: 340 };
    assert.deepEqual(h.wireEnds(from, to, { x: 0, y: 0, scale: 1 }), { x1: 290, y1: 46, x2: 500, y2: -14 });
    assert.deepEqual(h.wireEnds(from, to, { x: 100, y: 50, scale: 0.5 }), { x1: 245, y1: 73, x2: 350, y2: 43 });
  });
});

describe('zoom', () => {
  test('the world point under the pointer stays put, within 20 % to 300 %', () => {
    const views = [
      { x: 0, y: 0, scale: 1 },
      { x: 200, y: 110, scale: 0.7 },
      { x: -350, y: 80, scale: 2.5 },
    ];
    const factors = [1.2, 1 / 1.2, h.wheelFactor(-100), h.wheelFactor(5000), h.wheelFactor(-5000)];
    const pointer = { x: 413, y: 287 };
    for (const v of views) {
      for (const f of factors) {
        const before = h.screenToWorld(v, pointer.x, pointer.y);
        const next = h.zoomAt(v, f, pointer.x, pointer.y);
        const after = h.screenToWorld(next, pointer.x, pointer.y);
        assert.ok(next.scale >= 0.2 && next.scale <= 3, `scale ${next.scale}`);
        assert.ok(Math.abs(after.x - before.x) < 1e-9 && Math.abs(after.y - before.y) < 1e-9);
      }
    }
  });

  test('labels round to a whole percent', () => {
    assert.deepEqual(
      [1, 1.2, 1 / 1.2, 0.2, 3, 0.005].map(h.zoomLabel),
      ['100%', '120%', '83%', '20%', '300%', '1%'],
    );
  });

  test('wheel factor is e^(-0.0016 × delta)', () => {
    assert.equal(h.wheelFactor(0), 1);
    assert.ok(Math.abs(h.wheelFactor(100) - Math.exp(-0.16)) < 1e-12);
  });
});

describe('wires that may be added', () => {
  const connections = [{ id: 'c1', from: 'a', to: 'b' }, null];
  const cases = [
    { from: 'a', to: 'b', refusal: 'duplicate' },
    { from: 'b', to: 'a', refusal: '' },
    { from: 'a', to: 'a', refusal: 'self' },
    { from: 'a', to: null, refusal: 'none' },
    { from: 'a', to: 'c', refusal: '' },
  ];
  for (const c of cases) {
    test(`${c.from} → ${c.to}`, () => assert.equal(h.wireRefusal(connections, c.from, c.to), c.refusal));
  }

  test('removing a node drops its wires in both directions and keeps the rest', () => {
    const canvas = {
      nodes: [{ id: 'a' }, { id: 'b' }, { id: 'c' }],
      connections: [
        { id: '1', from: 'a', to: 'b' },
        { id: '2', from: 'b', to: 'c' },
        { id: '3', from: 'c', to: 'a' },
      ],
    };
    h.removeNode(canvas, 'b');
    assert.deepEqual(
      canvas.nodes.map((n) => n.id),
      ['a', 'c'],
    );
    assert.deepEqual(
      canvas.connections.map((c) => c.id),
      ['3'],
    );
  });
});

describe('normalising a stored document', () => {
  const cases = [
    {
      what: 'nothing at all',
      input: undefined,
      want: { nodes: [], connections: [], view: { x: 200, y: 110, scale: 1 } },
    },
    {
      what: 'text that is not JSON',
      input: '{"nodes": [',
      want: { nodes: [], connections: [], view: { x: 200, y: 110, scale: 1 } },
    },
    {
      what: 'JSON text',
      input: '{"nodes":[],"connections":[],"view":{"x":0,"y":0,"scale":1}}',
      want: { nodes: [], connections: [], view: { x: 0, y: 0, scale: 1 } },
    },
    {
      what: 'arrays that are not arrays',
      input: { nodes: {}, connections: 'x', view: { x: 5, y: 6, scale: 2 } },
      want: { nodes: [], connections: [], view: { x: 5, y: 6, scale: 2 } },
    },
    {
      what: 'a view with unusable numbers takes the defaults for them',
      input: { nodes: [], connections: [], view: { x: 'a', y: 7, scale: 0 } },
      want: { nodes: [], connections: [], view: { x: 200, y: 7, scale: 1 } },
    },
  ];
  for (const c of cases) {
    test(c.what, () => assert.deepEqual(h.normalizeCanvas(c.input), c.want));
  }

  test('nodes get default sizes where missing or zero, images, idle state and complete generation settings', () => {
    const doc = h.normalizeCanvas({
      nodes: [
        { id: 't', type: 'text', x: 1, y: 2, w: 0, h: 0 },
        { id: 'i', type: 'image', x: 1, y: 2, w: 123, images: 'nope' },
        { id: 'g', type: 'gen', x: 1, y: 2, settingsOpen: true, settings: { ratio: '16:9', count: 3 } },
        { id: 'q', type: 'gen', x: 1, y: 2 },
        { id: 'u', type: 'sticker', x: 1, y: 2 },
        null,
        { id: 'nan', type: 'text', x: 'left', y: null },
      ],
      connections: [{ id: 'c', from: 't', to: 'gone' }],
    });
    const by = Object.fromEntries(doc.nodes.map((n) => [n.id, n]));
    assert.deepEqual(Object.keys(by), ['t', 'i', 'g', 'q', 'u', 'nan']);
    assert.deepEqual([by.t.w, by.t.h], [280, 170]);
    assert.deepEqual([by.i.w, by.i.h], [123, 250]);
    assert.deepEqual([by.g.w, by.g.h], [350, 560]);
    assert.deepEqual([by.q.w, by.q.h], [350, 340]);
    assert.deepEqual([by.u.w, by.u.h], [280, 170]);
    assert.deepEqual([by.nan.x, by.nan.y], [0, 0]);
    assert.deepEqual(by.i.images, []);
    for (const n of doc.nodes) assert.equal(n.status, 'idle');
    assert.deepEqual(by.g.settings, { ...h.DEFAULT_SETTINGS, ratio: '16:9', count: 3 });
    assert.deepEqual(by.q.settings, h.DEFAULT_SETTINGS);
    assert.equal('settings' in by.t, false);
    // Dangling wires are kept; they are just not drawn.
    assert.deepEqual(doc.connections, [{ id: 'c', from: 't', to: 'gone' }]);
  });

  test('settings of two normalised nodes are separate objects', () => {
    const doc = h.normalizeCanvas({ nodes: [{ id: 'a', type: 'gen' }, { id: 'b', type: 'gen' }] });
    doc.nodes[0].settings.count = 4;
    assert.equal(doc.nodes[1].settings.count, 1);
    assert.equal(h.DEFAULT_SETTINGS.count, 1);
  });
});

describe('the saved document', () => {
  test('holds the saved keys only, in order, with defaults for missing text, prompt and images', () => {
    const canvas = h.normalizeCanvas({
      nodes: [
        { id: 't', type: 'text', x: 1.5, y: 2, w: 280, h: 170, text: 'hi', extra: 1 },
        { id: 'g', type: 'gen', x: 0, y: 0, prompt: 'p', images: ['/assets/a.png'], settingsOpen: 1 },
      ],
      connections: [{ id: 'c1', from: 't', to: 'g' }],
      view: { x: 3, y: 4, scale: 0.5 },
    });
    canvas.nodes[1].status = 'running';
    canvas.nodes[1].error = 'boom';
    const saved = h.serializeCanvas(canvas);
    assert.deepEqual(saved, {
      nodes: [
        { id: 't', type: 'text', x: 1.5, y: 2, w: 280, h: 170, text: 'hi', prompt: '', images: [], settingsOpen: false },
        {
          id: 'g',
          type: 'gen',
          x: 0,
          y: 0,
          w: 350,
          h: 560,
          text: '',
          prompt: 'p',
          images: ['/assets/a.png'],
          settings: h.DEFAULT_SETTINGS,
          settingsOpen: true,
        },
      ],
      connections: [{ id: 'c1', from: 't', to: 'g' }],
      view: { x: 3, y: 4, scale: 0.5 },
    });
    assert.deepEqual(Object.keys(saved.nodes[1]), [
      'id',
      'type',
      'x',
      'y',
      'w',
      'h',
      'text',
      'prompt',
      'images',
      'settings',
      'settingsOpen',
    ]);
  });

  test('normalising what was saved changes nothing (apart from run state)', () => {
    const once = h.serializeCanvas(
      h.normalizeCanvas({ nodes: [{ id: 'g', type: 'gen', w: 0 }, { id: 't', type: 'text' }], connections: [] }),
    );
    const twice = h.serializeCanvas(h.normalizeCanvas(JSON.parse(JSON.stringify(once))));
    assert.deepEqual(twice, once);
  });
});

describe('new nodes and ids', () => {
  test('a toolbar node is centred on the given world point, rounded', () => {
    const cases = [
      { type: 'text', c: [500, 300], at: [360, 215], size: [280, 170] },
      { type: 'image', c: [0.4, 0.6], at: [-150, -124], size: [300, 250] },
      { type: 'gen', c: [100.5, 100.5], at: [-74, -69], size: [350, 340] },
    ];
    for (const c of cases) {
      const n = h.nodeCentredAt(c.type, c.c[0], c.c[1], 'id');
      assert.deepEqual([n.x, n.y, n.w, n.h], [...c.at, ...c.size], c.type);
      assert.deepEqual([n.text, n.prompt, n.images, n.status], ['', '', [], 'idle']);
      assert.equal('settings' in n, c.type === 'gen');
    }
  });

  test('node ids are "n", the time and a random number in base 36, and avoid ids already taken', () => {
    const now = 1700000000000;
    assert.equal(h.newNodeId(now, () => 0.5), 'n' + now.toString(36) + (5000).toString(36));
    let calls = 0;
    const rand = () => (calls++ === 0 ? 0 : 0.0001);
    const taken = new Set(['n' + now.toString(36) + '0']);
    assert.equal(h.newNodeId(now, rand, taken), 'n' + now.toString(36) + '1');
    assert.equal(h.newConnectionId(now), 'c' + now.toString(36));
  });

  test('the title counts images', () => {
    assert.equal(h.nodeTitle({ type: 'gen', images: [] }), '生成');
    assert.equal(h.nodeTitle({ type: 'image', images: ['a', 'b'] }), '2 张图');
    assert.equal(h.nodeTitle({ type: 'other', images: [] }), '文本');
  });
});

describe('page helpers', () => {
  test('project ids: 1 to 64 of letters, digits, "_" and "-"', () => {
    const cases = [
      ['p1700000000000000', true],
      ['a', true],
      ['A_b-9', true],
      ['x'.repeat(64), true],
      ['x'.repeat(65), false],
      ['', false],
      ['a.b', false],
      ['a/b', false],
      ['名字', false],
      [null, false],
    ];
    for (const [id, ok] of cases) assert.equal(h.isProjectId(id), ok, JSON.stringify(id));
  });

  test('only web addresses are shown or opened as images', () => {
    const cases = [
      ['/assets/0a1b.png', true],
      ['https://cdn.example.test/a.png', true],
      ['HTTP://cdn.example.test/a.png', true],
      ['javascript:alert(1)', false],
      [' javascript:alert(1)', false],
      ['data:text/html,<script>1</script>', false],
      ['', false],
      [undefined, false],
      [42, false],
    ];
    for (const [src, ok] of cases) assert.equal(h.isImageUrl(src), ok, String(src));
  });

  test('card times are local year-month-day hours:minutes, empty for zero', () => {
    const t = new Date(2025, 2, 7, 9, 5, 59).getTime();
    assert.equal(h.formatTime(t), '2025-03-07 09:05');
    assert.equal(h.formatTime(new Date(2024, 11, 31, 23, 59).getTime()), '2024-12-31 23:59');
    assert.equal(h.formatTime(0), '');
    assert.equal(h.formatTime(undefined), '');
  });

  test('error texts: the reply error, else "HTTP", the status and 160 characters of the body', () => {
    const long = 'a'.repeat(100) + 'b'.repeat(400);
    const cases = [
      [500, undefined, long, 'HTTP 500 ' + long.slice(0, 160)],
      [404, { error: '项目不存在' }, '{"error":"项目不存在"}', '项目不存在'],
      [502, { error: '' }, '{"error":""}', 'HTTP 502 {"error":""}'],
      [503, undefined, '', 'HTTP 503 '],
      [500, undefined, '错'.repeat(200), 'HTTP 500 ' + '错'.repeat(160)],
    ];
    for (const [status, data, text, want] of cases) assert.equal(h.apiErrorMessage(status, data, text), want);
  });

  test('the demonstration canvas', () => {
    const demo = h.demoCanvas();
    assert.deepEqual(demo.view, { x: 30, y: 30, scale: 1 });
    assert.equal(demo.nodes.length, 1);
    const [n] = demo.nodes;
    assert.deepEqual([n.id, n.type, n.x, n.y, n.w, n.h, n.settingsOpen], ['demo', 'gen', 24, 24, 350, 560, true]);
    assert.equal(n.prompt, '一只戴帽子的橘猫，剪纸动画风格');
    assert.deepEqual(n.images, []);
    assert.deepEqual(n.settings, h.DEFAULT_SETTINGS);
  });
});
