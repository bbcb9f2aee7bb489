// The studio shell in headless chromium against the real executable: theme
// before first paint, language, the direct-connection import and the routes
// that go without the top bar.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startBrowserEnv } from '../support/browser.mjs';

let env;
let page;

before(async () => {
  env = await startBrowserEnv();
  page = env.page;
});

after(async () => {
  await env?.close();
});

/** Puts values into the origin's localStorage before the studio loads. */
async function seedStorage(values) {
  await page.goto(env.url('/config.js'));
  await page.evaluate((entries) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, values);
}

const rootTheme = () =>
  page.evaluate(() => ({
    dark: document.documentElement.classList.contains('dark'),
    scheme: document.documentElement.style.colorScheme,
  }));

const themeRecord = (theme, version) => JSON.stringify({ state: { theme }, version });

describe('theme', () => {
  const cases = [
    { name: 'nothing stored', stored: {}, dark: true },
    { name: 'version 1 light', stored: { 'skyloom:theme_store': themeRecord('light', 1) }, dark: false },
    { name: 'version 0 light', stored: { 'skyloom:theme_store': themeRecord('light', 0) }, dark: true },
    { name: 'a malformed record', stored: { 'skyloom:theme_store': '{oops' }, dark: true },
  ];

  for (const { name, stored, dark } of cases) {
    it(`${name}: first paint and running page are ${dark ? 'dark' : 'light'}`, async () => {
      // With the application script blocked only the inline head script can set the theme.
      await seedStorage(stored);
      await page.route('**/assets/index-*.js', (route) => route.abort());
      try {
        await page.goto(env.url('/'));
        assert.deepEqual(await rootTheme(), { dark, scheme: dark ? 'dark' : 'light' });
      } finally {
        await page.unroute('**/assets/index-*.js');
      }

      await page.goto(env.url('/'));
      await page.getByTestId('home-page').waitFor();
      assert.deepEqual(await rootTheme(), { dark, scheme: dark ? 'dark' : 'light' });
      const background = await page.getByTestId('home-page').evaluate((el) => getComputedStyle(el).backgroundColor);
      assert.equal(background, dark ? 'rgb(20, 17, 16)' : 'rgb(244, 242, 237)');
    });
  }

  it('a version 0 record is written back as dark version 1', async () => {
    await seedStorage({ 'skyloom:theme_store': themeRecord('light', 0) });
    await page.goto(env.url('/'));
    await page.getByTestId('home-page').waitFor();
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('skyloom:theme_store')));
    assert.deepEqual(stored, { state: { theme: 'dark' }, version: 1 });
  });

  it('the switch on the home page changes and stores the theme', async () => {
    await seedStorage({});
    await page.goto(env.url('/'));
    const button = page.getByTestId('theme-switch');
    assert.equal(await button.getAttribute('aria-label'), '切换到浅色主题');
    await button.click();
    await page.waitForFunction(() => !document.documentElement.classList.contains('dark'));
    assert.equal(await button.getAttribute('aria-label'), '切换到深色主题');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('skyloom:theme_store')));
    assert.deepEqual(stored, { state: { theme: 'light' }, version: 1 });
  });
});

describe('language', () => {
  const cases = [
    { stored: {}, lang: 'zh-CN', start: '开始使用', nav: '配置', description: '一个Skyloom创作工具' },
    { stored: { 'skyloom:locale': 'en-US' }, lang: 'en-US', start: 'Get started', nav: 'Settings', description: 'A Skyloom creative tool' },
    { stored: { 'skyloom:locale': 'fr-FR' }, lang: 'zh-CN', start: '开始使用', nav: '配置', description: '一个Skyloom创作工具' },
  ];
  for (const { stored, lang, start, nav, description } of cases) {
    it(`"skyloom:locale" ${JSON.stringify(stored['skyloom:locale'] ?? null)} shows ${lang}`, async () => {
      await seedStorage(stored);
      await page.goto(env.url('/'));
      await page.getByRole('button', { name: start }).waitFor();
      await page.getByTestId('top-bar').getByRole('link', { name: nav }).waitFor();
      const doc = await page.evaluate(() => ({
        lang: document.documentElement.lang,
        title: document.title,
        description: document.querySelector('meta[name="description"]').content,
      }));
      assert.deepEqual(doc, { lang, title: 'Skyloom', description });
    });
  }
});

describe('direct-connection import', () => {
  it('cleans the address, writes the first channel and opens the dialog once', async () => {
    await seedStorage({});
    await page.goto(env.url('/?apiKey=K&baseUrl=https%3A%2F%2Fprovider.example.com%2F&x=1#top'));
    await page.getByText('已导入本地直连配置').waitFor();
    const dialog = page.locator('.ant-modal').filter({ hasText: '渠道' });
    await dialog.waitFor();
    await dialog.getByText('https://provider.example.com/', { exact: true }).waitFor();

    const address = new URL(page.url());
    assert.equal(address.pathname + address.search + address.hash, '/?x=1#top');

    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('skyloom:ai_config_store')));
    assert.equal(stored.version, 1);
    assert.equal(stored.state.config.channels[0].id, 'default');
    assert.equal(stored.state.config.channels[0].apiKey, 'K');
    assert.equal(stored.state.config.channels[0].baseUrl, 'https://provider.example.com/');
    assert.equal(stored.state.config.apiKey, 'K');

    // Closing and moving around inside the page never imports again.
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'hidden' });
    await page.getByTestId('top-bar').getByRole('link', { name: '配置' }).click();
    await page.getByTestId('top-bar').getByRole('link', { name: 'Skyloom' }).click();
    await page.getByTestId('home-page').waitFor();
    await page.waitForTimeout(300);
    assert.equal(await page.locator('.ant-modal-wrap:visible').count(), 0);
  });

  it('leaves an address without the parameters alone', async () => {
    await seedStorage({});
    await page.goto(env.url('/?x=1#top'));
    await page.getByTestId('home-page').waitFor();
    await page.waitForTimeout(300);
    assert.equal(await page.locator('.ant-modal-wrap:visible').count(), 0);
    assert.equal(new URL(page.url()).search, '?x=1');
    assert.equal(await page.evaluate(() => localStorage.getItem('skyloom:ai_config_store')), null);
  });
});

describe('routes', () => {
  const cases = [
    { path: '/prompts', topBar: false, notFound: true },
    { path: '/canvas/abc123', topBar: false, notFound: false },
    { path: '/canvas', topBar: true, notFound: false },
    { path: '/image', topBar: true, notFound: false },
    { path: '/config', topBar: true, notFound: false },
  ];
  for (const { path, topBar, notFound } of cases) {
    it(`${path}: top bar ${topBar ? 'shown' : 'hidden'}${notFound ? ', not-found page' : ''}`, async () => {
      await seedStorage({});
      await page.goto(env.url(path));
      if (notFound) {
        await page.getByTestId('not-found').waitFor();
        assert.ok(await page.getByText('页面不存在').isVisible());
        assert.ok(await page.getByRole('link', { name: '返回首页' }).isVisible());
      } else {
        await page.getByTestId('empty-page').waitFor();
      }
      assert.equal(await page.getByTestId('top-bar').count(), topBar ? 1 : 0);
    });
  }

  it('the not-found link and the start button lead home and to the canvas list', async () => {
    await page.goto(env.url('/nowhere'));
    await page.getByRole('link', { name: '返回首页' }).click();
    await page.getByRole('button', { name: '开始使用' }).click();
    await page.waitForURL(/\/canvas$/);
    const active = page.getByTestId('top-bar').locator('[aria-current="page"]');
    assert.equal(await active.count(), 0);
  });

  it('loads without page errors', () => {
    assert.deepEqual(env.pageErrors.map(String), []);
  });
});
