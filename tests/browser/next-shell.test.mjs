// The canvas page's frame: project list, creating, opening, deleting, settings.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startBrowserEnv } from '../support/browser.mjs';

let env;
let page;

before(async () => {
  env = await startBrowserEnv();
});

after(async () => {
  await env?.close();
});

async function freshPage() {
  if (page) await page.close();
  page = await env.newPage();
  return page;
}

async function listNames() {
  const r = await env.api('/api/projects');
  return r.data.projects.map((p) => p.name);
}

async function createProject(name) {
  const r = await env.api('/api/projects', { method: 'POST', body: { name } });
  assert.equal(r.status, 200, r.text);
  return r.data.id;
}

async function deleteAllProjects() {
  const r = await env.api('/api/projects');
  for (const p of r.data.projects) await env.api(`/api/projects/${p.id}`, { method: 'DELETE' });
}

// Watches the page's own calls to the service.
function recordRequests(p) {
  const seen = [];
  p.on('request', (req) => {
    const u = new URL(req.url());
    if (u.pathname.startsWith('/api/')) seen.push(`${req.method()} ${u.pathname}`);
  });
  return seen;
}

const text = (sel) => page.locator(sel).innerText();

describe('home view', () => {
  test('an empty data folder shows the empty hint, the data root and the frame texts', async () => {
    await freshPage();
    await page.goto(env.url('next/'));
    await page.locator('#empty').waitFor();
    assert.equal(await page.title(), 'Lumora · 画布');
    assert.equal(await page.locator('html').getAttribute('lang'), 'zh-CN');
    assert.equal(await text('#empty'), '还没有画布，点右上角「新建画布」开始。');
    assert.equal(await page.locator('#grid .card').count(), 0);
    assert.equal(await text('.home h1'), '我的画布');
    assert.equal(await text('#dataRoot'), '数据目录：' + env.host.dataRoot);
    assert.equal(await text('#crumb'), '项目');
    // No key is configured in this environment.
    assert.equal(await text('#status'), '尚未配置接口密钥');
    assert.equal(await page.locator('#btnSave').isVisible(), false);
    assert.equal(await page.locator('#btnProjects').isVisible(), false);
    assert.equal(await page.locator('#btnSettings').innerText(), '设置');
  });

  test('cards keep the list order and show name or "(未命名)" and the update time', async () => {
    const first = await createProject('第一张');
    // A file another tool put there: no name and no update time.
    fs.writeFileSync(
      path.join(env.host.dataRoot, 'projects', 'zz-bare.json'),
      JSON.stringify({ id: 'zz-bare', name: '', createdAt: 0, updatedAt: 0 }),
    );
    await freshPage();
    await page.goto(env.url('next/'));
    await page.locator('#grid .card').nth(1).waitFor();
    const cards = page.locator('#grid .card');
    assert.equal(await cards.count(), 2);
    assert.equal(await cards.nth(0).locator('.card-name').innerText(), '第一张');
    assert.match(await cards.nth(0).locator('.card-time').innerText(), /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}$/);
    assert.equal(await cards.nth(1).locator('.card-name').innerText(), '(未命名)');
    assert.equal(await cards.nth(1).locator('.card-time').innerText(), '');
    assert.equal(await cards.nth(0).locator('.card-delete').getAttribute('title'), '删除');
    assert.equal(await cards.nth(0).locator('.card-delete').innerText(), '✕');
    assert.equal(await page.locator('#empty').isVisible(), false);
    await env.api(`/api/projects/${first}`, { method: 'DELETE' });
    fs.rmSync(path.join(env.host.dataRoot, 'projects', 'zz-bare.json'));
  });

  test('a failing list shows "HTTP <status> " and the first 160 characters of a non-JSON reply', async () => {
    await freshPage();
    const body = 'x'.repeat(100) + 'y'.repeat(100) + 'z'.repeat(300);
    await page.route('**/api/projects', (route) =>
      route.fulfill({ status: 500, contentType: 'text/plain', body }),
    );
    await page.goto(env.url('next/'));
    await page.locator('#status.error').waitFor();
    assert.equal(await page.locator('#status').textContent(), 'HTTP 500 ' + body.slice(0, 160));
  });
});

describe('creating a canvas', () => {
  const cases = [
    { title: 'a name is trimmed', answer: '  花园草图  ', name: '花园草图' },
    { title: 'a blank answer becomes "未命名画布"', answer: '   ', name: '未命名画布' },
    { title: 'a cancelled prompt sends nothing', answer: null },
  ];
  for (const c of cases) {
    test(c.title, async () => {
      await deleteAllProjects();
      await freshPage();
      await page.goto(env.url('next/'));
      await page.locator('#empty').waitFor();
      const calls = recordRequests(page);
      const asked = new Promise((resolve) =>
        page.once('dialog', async (d) => {
          resolve({ type: d.type(), message: d.message(), preset: d.defaultValue() });
          if (c.answer === null) await d.dismiss();
          else await d.accept(c.answer);
        }),
      );
      await page.locator('#btnNew').click();
      assert.deepEqual(await asked, { type: 'prompt', message: '画布名称', preset: '未命名画布' });
      if (c.answer === null) {
        await page.waitForTimeout(300);
        assert.deepEqual(calls, []);
        assert.deepEqual(await listNames(), []);
        assert.equal(await page.locator('#home').isVisible(), true);
        return;
      }
      await page.locator('#canvasView').waitFor();
      assert.deepEqual(await listNames(), [c.name]);
      assert.equal(await text('#crumb'), '画布 / ' + c.name);
      assert.equal(await page.locator('#crumb b').innerText(), c.name);
      assert.equal(await text('#status'), '已打开');
      assert.equal(await page.locator('#btnSave').isVisible(), true);
      assert.equal(await page.locator('#btnProjects').isVisible(), true);
      assert.deepEqual(calls.slice(0, 2), ['POST /api/projects', 'GET /api/projects']);
      assert.match(calls[2], /^GET \/api\/projects\/p\d+$/);

      // Back to the list: the new card is there.
      await page.locator('#btnProjects').click();
      await page.locator('#home').waitFor();
      assert.equal(await text('#crumb'), '项目');
      assert.equal(await text('#status'), '就绪');
      assert.equal(await page.locator('#btnSave').isVisible(), false);
      await page.locator('#grid .card').first().waitFor();
      assert.equal(await page.locator('#grid .card .card-name').innerText(), c.name);
    });
  }
});

describe('opening by the "open" address parameter', () => {
  test('a valid id opens that canvas', async () => {
    const id = await createProject('按地址打开');
    await freshPage();
    await page.goto(env.url(`next/?open=${id}`));
    await page.locator('#canvasView').waitFor();
    assert.equal(await text('#crumb'), '画布 / 按地址打开');
    assert.equal(await text('#status'), '已打开');
  });

  test('a missing id shows the error toast and then the list', async () => {
    await createProject('仍在列表里');
    await freshPage();
    await page.goto(env.url('next/?open=p404missing'));
    await page.locator('#toast.error').waitFor();
    assert.equal(await text('#toast'), '项目不存在');
    await page.locator('#grid .card').first().waitFor();
    assert.equal(await page.locator('#home').isVisible(), true);
    assert.equal(await page.locator('#canvasView').isVisible(), false);
  });

  for (const bad of ['a.b', 'x'.repeat(65), '../p1', '名字']) {
    test(`a malformed id ${JSON.stringify(bad.length > 20 ? bad.slice(0, 8) + '…' : bad)} is ignored`, async () => {
      await freshPage();
      const calls = recordRequests(page);
      await page.goto(env.url(`next/?open=${encodeURIComponent(bad)}`));
      await page.locator('#home').waitFor();
      await page.waitForLoadState('networkidle');
      assert.deepEqual(calls, ['GET /api/config', 'GET /api/projects']);
      assert.equal(await page.locator('#toast').isVisible(), false);
    });
  }
});

describe('deleting a canvas', () => {
  test('asks first; "no" keeps it, "yes" deletes it and says so', async () => {
    await deleteAllProjects();
    await createProject('留着');
    await createProject('要删掉');
    await freshPage();
    await page.goto(env.url('next/'));
    const card = page.locator('#grid .card', { hasText: '要删掉' });
    await card.waitFor();

    page.once('dialog', (d) => {
      assert.equal(d.type(), 'confirm');
      assert.equal(d.message(), '删除画布「要删掉」？此操作不可撤销。');
      d.dismiss();
    });
    await card.locator('.card-delete').click();
    await page.waitForTimeout(200);
    assert.deepEqual(await listNames(), ['留着', '要删掉']);
    // The click on the delete button does not open the card.
    assert.equal(await page.locator('#home').isVisible(), true);

    page.once('dialog', (d) => d.accept());
    await card.locator('.card-delete').click();
    await page.locator('#toast', { hasText: '已删除' }).waitFor();
    assert.equal(await page.locator('#toast.error').count(), 0);
    await card.waitFor({ state: 'detached' });
    assert.deepEqual(await listNames(), ['留着']);
    assert.equal(await page.locator('#grid .card').count(), 1);
  });

  test('a failed delete shows the error as a toast', async () => {
    await freshPage();
    await page.goto(env.url('next/'));
    const card = page.locator('#grid .card').first();
    await card.waitFor();
    await page.route('**/api/projects/*', (route) =>
      route.request().method() === 'DELETE'
        ? route.fulfill({ status: 404, contentType: 'application/json', body: '{"error":"项目不存在"}' })
        : route.continue(),
    );
    page.once('dialog', (d) => d.accept());
    await card.locator('.card-delete').click();
    await page.locator('#toast.error', { hasText: '项目不存在' }).waitFor();
  });
});

describe('settings dialog', () => {
  async function openDialog() {
    await page.locator('#btnSettings').click();
    await page.locator('#settings').waitFor();
  }

  test('shows the stored values, saves trimmed fields and the key hint', async () => {
    await freshPage();
    await page.goto(env.url('next/'));
    await page.locator('#grid, #empty').first().waitFor();
    await openDialog();
    assert.equal(await text('#settings h2'), '设置');
    assert.deepEqual(await page.locator('#settings .field span').allInnerTexts(), ['接口地址', 'API 密钥', '模型', '尺寸']);
    const cfg = (await env.api('/api/config')).data;
    assert.equal(await page.locator('#cfgBaseUrl').inputValue(), cfg.baseUrl);
    assert.equal(await page.locator('#cfgModel').inputValue(), 'gpt-image-1');
    assert.equal(await page.locator('#cfgSize').inputValue(), '1024x1024');
    assert.equal(await page.locator('#cfgApiKey').getAttribute('placeholder'), '尚未设置');
    assert.equal(await page.locator('#cfgModel').getAttribute('placeholder'), 'gpt-image-1');
    assert.equal(await page.locator('#cfgSize').getAttribute('placeholder'), '1024x1024');
    assert.equal(await page.locator('#keyLine').textContent(), '');
    assert.equal(
      await page.locator('#settings .note').innerText(),
      '密钥保存在本机 lumora-data\\config.json，只在本地服务里使用，不会写进页面。',
    );
    assert.equal(await page.locator('#settings .note code').innerText(), 'lumora-data\\config.json');

    await page.locator('#cfgApiKey').fill('  sk-abcdefgh1234  ');
    await page.locator('#cfgModel').fill('  gpt-image-1.5 ');
    await page.locator('#cfgSave').click();
    await page.locator('#toast', { hasText: '已保存（密钥 ****1234）' }).waitFor();
    assert.equal(await page.locator('#settings').isVisible(), false);
    const saved = (await env.api('/api/config')).data;
    assert.equal(saved.model, 'gpt-image-1.5');
    assert.equal(saved.hasKey, true);
    assert.equal(saved.keyHint, '****1234');
    const stored = JSON.parse(fs.readFileSync(path.join(env.host.dataRoot, 'config.json'), 'utf8'));
    assert.equal(stored.apiKey, 'sk-abcdefgh1234');
    // The status no longer claims a missing key.
    assert.equal(await text('#status'), '就绪');

    // Reopened: the key itself never comes back, only its hint.
    await openDialog();
    assert.equal(await page.locator('#cfgApiKey').inputValue(), '');
    assert.equal(await page.locator('#cfgApiKey').getAttribute('placeholder'), '已设置（****1234），留空则不修改');
    assert.equal(await page.locator('#keyLine').textContent(), '当前密钥 ****1234');
    assert.equal(await page.content().then((html) => html.includes('sk-abcdefgh1234')), false);
    // Saving with the key field blank keeps the key.
    await page.locator('#cfgSave').click();
    await page.locator('#toast', { hasText: '已保存（密钥 ****1234）' }).waitFor();
    assert.equal((await env.api('/api/config')).data.keyHint, '****1234');

    // "-" clears it.
    await openDialog();
    await page.locator('#cfgApiKey').fill('-');
    await page.locator('#cfgSave').click();
    await page.locator('#toast', { hasText: '已保存（未设置密钥）' }).waitFor();
    assert.equal((await env.api('/api/config')).data.hasKey, false);
  });

  const closers = [
    { how: '"取消"', act: () => page.locator('#cfgCancel').click() },
    { how: 'Escape in a field', act: () => page.locator('#cfgModel').press('Escape') },
    { how: 'a click on the backdrop', act: () => page.mouse.click(8, 300) },
  ];
  for (const c of closers) {
    test(`${c.how} closes without saving`, async () => {
      await freshPage();
      await page.goto(env.url('next/'));
      await page.locator('#grid, #empty').first().waitFor();
      const calls = recordRequests(page);
      await openDialog();
      await page.locator('#cfgModel').fill('never-saved');
      await c.act();
      await page.locator('#settings').waitFor({ state: 'hidden' });
      assert.deepEqual(calls, ['GET /api/config']);
      assert.notEqual((await env.api('/api/config')).data.model, 'never-saved');
    });
  }

  test('a click inside the card does not close it; a failed save keeps it open', async () => {
    await freshPage();
    await page.goto(env.url('next/'));
    await openDialog();
    await page.locator('#settings h2').click();
    assert.equal(await page.locator('#settings').isVisible(), true);
    await page.route('**/api/config', (route) =>
      route.request().method() === 'PUT'
        ? route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"保存配置失败: 只读"}' })
        : route.continue(),
    );
    await page.locator('#cfgSave').click();
    await page.locator('#toast.error', { hasText: '保存配置失败: 只读' }).waitFor();
    assert.equal(await page.locator('#settings').isVisible(), true);
  });
});
