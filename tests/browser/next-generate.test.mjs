// The generation node: settings panel, request, results, errors, the demo canvas.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { clockInstalledFor, openNextProject, startBrowserEnv } from '../support/browser.mjs';

let env;
let fake;
let page;

before(async () => {
  env = await startBrowserEnv({ fakeImages: true });
  fake = env.fakeImages;
});

after(async () => {
  await env?.close();
});

beforeEach(() => {
  fake.setMode('b64');
});

const DEFAULTS = { ratio: '1:1', clarity: '1K', quality: '高', transparent: false, compression: 100, count: 1 };

const node = (id, type, x, y, extra = {}) => ({ id, type, x, y, w: 0, h: 0, text: '', prompt: '', images: [], ...extra });

async function createProject(name, canvas) {
  const created = await env.api('/api/projects', { method: 'POST', body: { name } });
  assert.equal(created.status, 200, created.text);
  const id = created.data.id;
  if (canvas) await env.api(`/api/projects/${id}`, { method: 'PUT', body: { canvas } });
  return id;
}

async function openProject(id, { clock = false } = {}) {
  page = await openNextProject(env, id, { clock, previous: page });
}

// A canvas with a text node wired into one generation node "g".
async function openGenCanvas(name, genExtra = {}, options = {}) {
  const id = await createProject(name, {
    nodes: [node('t', 'text', 0, 0), node('g', 'gen', 400, 0, genExtra)],
    connections: [{ id: 'c1', from: 't', to: 'g' }],
    view: { x: 20, y: 20, scale: 1 },
  });
  await openProject(id, options);
  return id;
}

async function storedNode(id, nodeId) {
  const doc = (await env.api(`/api/projects/${id}`)).data.canvas;
  return doc.nodes.find((n) => n.id === nodeId);
}

const gen = (id = 'g') => page.locator(`.node[data-id="${id}"]`);

function providerBody(entry) {
  return typeof entry.body === 'string' ? JSON.parse(entry.body) : entry.body;
}

// Holds the page's next generation request until `release()` is called;
// later ones pass straight through.
async function holdGenerate() {
  let release;
  const released = new Promise((r) => (release = r));
  let seen;
  const arrived = new Promise((r) => (seen = r));
  let held = false;
  await page.route('**/api/generate', async (route) => {
    if (held) return route.continue();
    held = true;
    seen(route.request().postDataJSON());
    await released;
    await route.continue();
  });
  return { arrived, release: () => release() };
}

function nextGenerateReply() {
  return page.waitForResponse((r) => r.url().endsWith('/api/generate')).then((r) => r.json());
}

function nextSave() {
  return page.waitForResponse((r) => r.request().method() === 'PUT' && r.url().includes('/api/projects/'));
}

describe('a run', () => {
  test('with the default settings: request, running look, result and save', async () => {
    // Timers stand still so the autosave cannot replace the status line too early.
    const id = await openGenCanvas('默认生成', {}, { clock: true });
    assert.equal(await gen().locator('.gen-note').innerText(), '1024x1024 · 高 · 1张');
    assert.equal(await gen().locator('.gen-gear').getAttribute('title'), '图像设置');
    await gen().locator('.gen-prompt').fill('  一只猫  ');
    const before = fake.requests.length;
    const hold = await holdGenerate();
    await gen().locator('.gen-run').click();
    const sent = await hold.arrived;
    assert.deepEqual(sent, { prompt: '一只猫', size: '1024x1024', n: 1, quality: '高', transparent: false, compression: 100 });

    // While it runs.
    const run = gen().locator('.gen-run');
    assert.equal(await run.innerText(), '生成中…');
    assert.equal(await run.isDisabled(), true);
    assert.equal(await gen().locator('.gen-note').innerText(), '正在请求接口…');
    assert.equal(await page.locator('#status').textContent(), '正在生成…');
    assert.match(await page.locator('#status').getAttribute('class'), /busy/);
    assert.match(await page.locator('#wires path').getAttribute('class'), /running/);

    const reply = nextGenerateReply();
    const saved = nextSave();
    hold.release();
    const { images } = await reply;
    await page.locator('#toast', { hasText: '生成完成' }).waitFor();
    assert.equal(await page.locator('#status').textContent(), '生成完成（gpt-image-1）');
    assert.equal(images.length, 1);
    assert.match(images[0], /^\/assets\/[0-9a-f]{40}\.png$/);

    // What reached the provider through the host.
    assert.equal(fake.requests.length, before + 1);
    const call = fake.requests.at(-1);
    assert.deepEqual(providerBody(call), {
      model: 'gpt-image-1',
      prompt: '一只猫',
      size: '1024x1024',
      n: 1,
      quality: '高',
      output_compression: 100,
    });
    assert.equal(call.headers.authorization, 'Bearer sk-test-0000abcd');

    // The node afterwards.
    assert.equal(await run.innerText(), '生成');
    assert.equal(await run.isDisabled(), false);
    assert.equal(await gen().locator('.node-title').innerText(), '1 张图');
    assert.equal(await gen().locator('.gen-note').innerText(), '1024x1024 · 高 · 1张');
    assert.doesNotMatch(await page.locator('#wires path').getAttribute('class'), /running/);
    const thumb = gen().locator('.gen-thumbs img');
    assert.equal(await thumb.getAttribute('src'), images[0]);
    assert.equal(await thumb.getAttribute('title'), '点击在新窗口查看');
    await page.waitForFunction(() => document.querySelector('.gen-thumbs img').naturalWidth > 0);

    await page.clock.runFor(800);
    await saved;
    const stored = await storedNode(id, 'g');
    assert.deepEqual(stored.images, images);
    assert.equal(stored.prompt, '  一只猫  ');
    assert.equal('status' in stored || 'error' in stored, false);

    // A thumbnail opens its image in a new window.
    const popup = page.waitForEvent('popup');
    await thumb.click();
    const win = await popup;
    await win.waitForLoadState();
    assert.equal(new URL(win.url()).pathname, images[0]);
    await win.close();
  });

  test('a second run appends its images after the first run', async () => {
    const id = await openGenCanvas('两次生成', { prompt: '山' });
    let reply = nextGenerateReply();
    await gen().locator('.gen-run').click();
    const first = (await reply).images;
    await page.locator('.gen-thumbs img').first().waitFor();

    await gen().locator('.gen-gear').click();
    await gen().locator('.stepper button', { hasText: '+' }).click();
    reply = nextGenerateReply();
    await gen().locator('.gen-run').click();
    const second = (await reply).images;
    assert.equal(second.length, 2);
    await page.waitForFunction(() => document.querySelectorAll('.gen-thumbs img').length === 3);
    assert.deepEqual(await gen().locator('.gen-thumbs img').evaluateAll((els) => els.map((e) => e.getAttribute('src'))), [
      ...first,
      ...second,
    ]);
    assert.equal(await gen().locator('.node-title').innerText(), '3 张图');
    await nextSave();
    assert.deepEqual((await storedNode(id, 'g')).images, [...first, ...second]);
    assert.equal(providerBody(fake.requests.at(-1)).n, 2);
  });

  test('a blank prompt sends nothing and asks for one', async () => {
    await openGenCanvas('空提示词', { prompt: '   ' });
    const before = fake.requests.length;
    const calls = [];
    page.on('request', (r) => r.url().endsWith('/api/generate') && calls.push(r));
    await gen().locator('.gen-run').click();
    await page.locator('#toast.error', { hasText: '先在节点里写点提示词' }).waitFor();
    await page.waitForTimeout(200);
    assert.equal(calls.length, 0);
    assert.equal(fake.requests.length, before);
    assert.equal(await gen().locator('.gen-run').isDisabled(), false);
  });

  test('a double click on "生成" sends one request', async () => {
    await openGenCanvas('双击生成', { prompt: '海' });
    const before = fake.requests.length;
    const calls = [];
    page.on('request', (r) => r.url().endsWith('/api/generate') && calls.push(r));
    const reply = nextGenerateReply();
    await gen().locator('.gen-run').dblclick();
    await reply;
    await page.locator('.gen-thumbs img').first().waitFor();
    await page.waitForTimeout(300);
    assert.equal(calls.length, 1);
    assert.equal(fake.requests.length, before + 1);
    assert.equal(await gen().locator('.gen-thumbs img').count(), 1);
  });

  test('a provider error shows in the footer, the status line and a toast, and is never saved', async () => {
    const id = await openGenCanvas('接口报错', { prompt: '雨' }, { clock: true });
    fake.setMode('error', { status: 401, message: 'invalid api key' });
    const reply = page.waitForResponse((r) => r.url().endsWith('/api/generate'));
    await gen().locator('.gen-run').click();
    const r = await reply;
    assert.equal(r.status(), 502);
    const message = (await r.json()).error;
    assert.match(message, /invalid api key/);
    await page.locator('#toast.error', { hasText: message }).waitFor();
    assert.equal(await gen().locator('.gen-note').innerText(), message);
    assert.match(await gen().locator('.gen-note').getAttribute('class'), /error/);
    assert.equal(await page.locator('#status').textContent(), message);
    assert.match(await page.locator('#status').getAttribute('class'), /error/);
    assert.equal(await gen().locator('.gen-run').innerText(), '生成');

    const saved = nextSave();
    await page.clock.runFor(800);
    await saved;
    const stored = await storedNode(id, 'g');
    assert.equal('error' in stored, false);
    assert.deepEqual(stored.images, []);

    // The next run clears the error.
    fake.setMode('b64');
    const ok = nextGenerateReply();
    await gen().locator('.gen-run').click();
    await ok;
    await page.locator('.gen-thumbs img').first().waitFor();
    assert.equal(await gen().locator('.gen-note').innerText(), '1024x1024 · 高 · 1张');
  });

  test('two generation nodes run at the same time, each with its own running mark', async () => {
    const id = await createProject('并行', {
      nodes: [node('g1', 'gen', 0, 0, { prompt: '一' }), node('g2', 'gen', 400, 0, { prompt: '二' })],
      connections: [],
      view: { x: 20, y: 20, scale: 1 },
    });
    await openProject(id);
    const hold = await holdGenerate();
    await gen('g1').locator('.gen-run').click();
    await hold.arrived;
    assert.equal(await gen('g1').locator('.gen-run').innerText(), '生成中…');
    assert.equal(await gen('g2').locator('.gen-run').innerText(), '生成');
    const reply = nextGenerateReply();
    await gen('g2').locator('.gen-run').click();
    await reply;
    await gen('g2').locator('.gen-thumbs img').waitFor();
    assert.equal(await gen('g1').locator('.gen-run').innerText(), '生成中…');
    hold.release();
    await gen('g1').locator('.gen-thumbs img').waitFor();
    assert.equal(await gen('g1').locator('.gen-run').innerText(), '生成');
  });
});

describe('settings panel', () => {
  test('controls change the settings, the summary and the request', async () => {
    const id = await openGenCanvas('图像设置', { prompt: '城市夜景' });
    const box = () => gen().evaluate((el) => el.style.height);
    assert.equal(await gen().locator('.gen-panel').count(), 0);
    await gen().locator('.gen-gear').click();
    assert.equal(await box(), '560px');
    const panel = gen().locator('.gen-panel');
    assert.deepEqual(await panel.locator('.gen-label').allInnerTexts(), ['比例', '清晰度', '质量', '透明通道', '压缩', '张数']);
    assert.deepEqual(await panel.locator('.chips button').allInnerTexts(), [
      '自动',
      '1:1',
      '4:3',
      '3:4',
      '16:9',
      '9:16',
      '3:2',
      '2:3',
      '21:9',
      '9:21',
    ]);
    assert.equal(await panel.locator('.chips button.on').innerText(), '1:1');

    const pick = (text) => gen().locator('.gen-panel button', { hasText: new RegExp(`^${text}$`) }).click();
    const note = () => gen().locator('.gen-note').innerText();
    const steps = [
      { act: () => pick('16:9'), note: '1824x1024 · 高 · 1张' },
      { act: () => pick('2K'), note: '3648x2048 · 高 · 1张' },
      { act: () => pick('MAX'), note: '3648x2048 · MAX · 1张' },
      { act: () => pick('开启'), note: '3648x2048 · MAX · 1张' },
      { act: () => pick('9:21'), note: '2048x4784 · MAX · 1张' },
      { act: () => pick('4K'), note: '4096x9552 · MAX · 1张' },
      { act: () => pick('−'), note: '4096x9552 · MAX · 1张' },
      { act: () => pick('\\+'), note: '4096x9552 · MAX · 2张' },
      { act: () => pick('\\+'), note: '4096x9552 · MAX · 3张' },
      { act: () => pick('\\+'), note: '4096x9552 · MAX · 4张' },
      { act: () => pick('\\+'), note: '4096x9552 · MAX · 4张' },
      { act: () => pick('−'), note: '4096x9552 · MAX · 3张' },
      { act: () => pick('自动'), note: '自动比例 · MAX · 3张' },
    ];
    for (const s of steps) {
      await s.act();
      assert.equal(await note(), s.note);
    }
    assert.equal(await gen().locator('.gen-count').innerText(), '3');
    assert.equal(await panel.locator('.seg button.on').allInnerTexts().then((t) => t.join(',')), '4K,MAX,开启');

    // The compression slider: the number follows while dragging, nothing is stored until release.
    const slider = panel.locator('input[type=range]');
    const puts = [];
    await nextSave();
    page.on('request', (r) => r.method() === 'PUT' && puts.push(r.postDataJSON()));
    const sb = await slider.boundingBox();
    await page.mouse.move(sb.x + sb.width - 4, sb.y + sb.height / 2);
    await page.mouse.down();
    await page.mouse.move(sb.x + sb.width * 0.5, sb.y + sb.height / 2, { steps: 5 });
    const shown = await panel.locator('.gen-value').innerText();
    assert.notEqual(shown, '100');
    assert.equal(Number(shown) % 5, 0);
    await page.waitForTimeout(900);
    assert.equal(puts.length, 0, 'nothing stored while the slider is held');
    const saved = nextSave();
    await page.mouse.up();
    await saved;
    const stored = await storedNode(id, 'g');
    assert.deepEqual(stored.settings, {
      ratio: 'auto',
      clarity: '4K',
      quality: 'MAX',
      transparent: true,
      compression: Number(shown),
      count: 3,
    });
    assert.equal(stored.settingsOpen, true);
    assert.equal(stored.h, 560);

    const reply = nextGenerateReply();
    const sent = page.waitForRequest((r) => r.url().endsWith('/api/generate'));
    await gen().locator('.gen-run').click();
    assert.deepEqual((await sent).postDataJSON(), {
      prompt: '城市夜景',
      size: 'auto',
      n: 3,
      quality: 'MAX',
      transparent: true,
      compression: Number(shown),
    });
    await reply;
    const call = providerBody(fake.requests.at(-1));
    assert.equal(call.background, 'transparent');
    assert.equal(call.quality, 'MAX');
    assert.equal(call.size, 'auto');
    assert.equal(call.output_compression, Number(shown));
  });

  test('the gear toggles the height between 560 and 340 whatever the stored height', async () => {
    const id = await openGenCanvas('齿轮', { h: 420, settings: { count: 2 } });
    const height = () => gen().evaluate((el) => el.style.height);
    assert.equal(await height(), '420px');
    assert.equal(await gen().locator('.gen-note').innerText(), '1024x1024 · 高 · 2张');
    await gen().locator('.gen-gear').click();
    assert.equal(await height(), '560px');
    assert.equal(await gen().locator('.gen-panel').isVisible(), true);
    await gen().locator('.gen-gear').click();
    assert.equal(await height(), '340px');
    assert.equal(await gen().locator('.gen-panel').count(), 0);
    await nextSave();
    const stored = await storedNode(id, 'g');
    assert.equal(stored.h, 340);
    assert.equal(stored.settingsOpen, false);
    assert.deepEqual(stored.settings, { ...DEFAULTS, count: 2 });
  });
});

describe('a result that arrives after the canvas changed', () => {
  const cases = [
    {
      what: 'back on the list: stored into its project with a toast',
      leave: async () => {
        await page.locator('#btnProjects').click();
        await page.locator('#home').waitFor();
      },
      toast: (name) => `生成完成，图片已存入画布「${name}」`,
      stored: 1,
    },
    {
      what: 'another canvas open: stored into its own project, the open one untouched',
      leave: async (ctx) => {
        await page.locator('#btnProjects').click();
        await page.locator(`#grid .card[data-id="${ctx.other}"]`).click();
        await page.locator('#crumb', { hasText: '另一张' }).waitFor();
      },
      toast: (name) => `生成完成，图片已存入画布「${name}」`,
      stored: 1,
    },
    {
      what: 'the same canvas reopened: added to the reopened node',
      leave: async (ctx) => {
        await page.locator('#btnProjects').click();
        await page.locator(`#grid .card[data-id="${ctx.id}"]`).click();
        await page.locator('#canvasView').waitFor();
      },
      toast: () => '生成完成',
      stored: 1,
      shown: 1,
    },
    {
      what: 'the node deleted meanwhile: nothing is added and the user is told',
      leave: async () => {
        await gen().locator('.node-head').click();
        await page.keyboard.press('Delete');
      },
      toast: () => '生成完成，但节点已被删除，图片未加入画布',
      stored: null,
    },
  ];
  for (const c of cases) {
    test(c.what, async () => {
      const name = '离开的画布';
      const other = await createProject('另一张');
      const id = await openGenCanvas(name, { prompt: '星空' });
      const hold = await holdGenerate();
      await gen().locator('.gen-run').click();
      await hold.arrived;
      await c.leave({ id, other });
      const reply = nextGenerateReply();
      hold.release();
      await reply;
      await page.locator('#toast', { hasText: c.toast(name) }).waitFor();
      if (c.stored === null) {
        await nextSave();
        assert.equal(await storedNode(id, 'g'), undefined);
      } else {
        let stored;
        for (let i = 0; i < 40; i++) {
          stored = await storedNode(id, 'g');
          if (stored.images.length === c.stored) break;
          await new Promise((r) => setTimeout(r, 50));
        }
        assert.equal(stored.images.length, c.stored);
        assert.equal(stored.prompt, '星空');
      }
      if (c.shown) assert.equal(await gen().locator('.gen-thumbs img').count(), c.shown);
      const otherDoc = (await env.api(`/api/projects/${other}`)).data.canvas;
      assert.deepEqual(otherDoc.nodes, []);
    });
  }
});

describe('demonstration canvas', () => {
  test('demo=gen shows one generation node that is never saved', async () => {
    const projectsBefore = (await env.api('/api/projects')).data.projects.length;
    if (page) await page.close();
    page = await env.newPage();
    if (clockInstalledFor(env)) await page.clock.resume();
    const writes = [];
    page.on('request', (r) => r.url().includes('/api/projects') && r.method() !== 'GET' && writes.push(r.url()));
    await page.goto(env.url('next/?demo=gen'));
    await page.locator('#canvasView').waitFor();
    assert.equal(await page.locator('#crumb').innerText(), '画布 / 视觉自检');
    assert.equal(await page.locator('#btnSave').isVisible(), false);
    assert.equal(await page.locator('#btnProjects').isVisible(), true);
    const demo = gen('demo');
    assert.deepEqual(await demo.evaluate((el) => [el.style.transform, el.style.width, el.style.height]), [
      'translate(24px, 24px)',
      '350px',
      '560px',
    ]);
    assert.equal(await page.locator('#world').evaluate((el) => el.style.transform), 'translate(30px, 30px) scale(1)');
    assert.equal(await demo.locator('.gen-prompt').inputValue(), '一只戴帽子的橘猫，剪纸动画风格');
    assert.equal(await demo.locator('.gen-panel').isVisible(), true);
    assert.equal(await demo.locator('.gen-note').innerText(), '1024x1024 · 高 · 1张');
    await env.screenshot(page, 'next-demo');

    const reply = nextGenerateReply();
    await demo.locator('.gen-run').click();
    await reply;
    await demo.locator('.gen-thumbs img').waitFor();
    await page.locator('#addText').click();
    await page.keyboard.press('Control+s');
    await page.waitForTimeout(1000);
    assert.deepEqual(writes, []);
    assert.equal((await env.api('/api/projects')).data.projects.length, projectsBefore);
  });
});

test('no script errors on any page', () => {
  assert.deepEqual(
    env.pageErrors.map((e) => e.message),
    [],
  );
});
