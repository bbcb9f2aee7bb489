// One call brings up everything a browser test needs: the real lumora
// executable (serve-only, temporary data folder), optionally the fake images
// provider wired into its settings, and headless chromium driven by
// playwright-core. `close()` tears all of it down again.
//
//   const env = await startBrowserEnv({ fakeImages: true });
//   await env.page.goto(env.url('next/'));
//   ...
//   await env.close();
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { makeTempDir, repoRoot, startHost } from './host.mjs';

export const chromiumPath = process.env.LUMORA_CHROMIUM || '/usr/bin/chromium';

// Headless as root: no sandbox, and nothing that reaches out to the network
// or updates itself behind the test's back.
export const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export const defaultViewport = { width: 1280, height: 800 };

// Set LUMORA_KEEP_TMP=1 to keep data folders and browser profiles for a look afterwards.
const keepTemp = process.env.LUMORA_KEEP_TMP === '1';

function removeDir(dir) {
  if (!keepTemp && dir) fs.rmSync(dir, { recursive: true, force: true });
}

/**
 * Starts chromium with a fresh, empty profile folder.
 * Returns { context, userDataDir, close() }; `context` is a playwright
 * BrowserContext (newPage(), pages(), route(), ...).
 */
export async function launchBrowser({ viewport = defaultViewport, colorScheme = 'light', args = [] } = {}) {
  const userDataDir = makeTempDir('chromium-');
  let context;
  try {
    context = await chromium.launchPersistentContext(userDataDir, {
      executablePath: chromiumPath,
      headless: true,
      args: [...chromiumArgs, ...args],
      viewport,
      colorScheme,
      locale: 'zh-CN',
    });
  } catch (e) {
    removeDir(userDataDir);
    throw e;
  }
  return {
    context,
    userDataDir,
    async close() {
      await context.close().catch(() => {});
      removeDir(userDataDir);
    },
  };
}

/** Calls the host's JSON API; resolves with { status, data, text }. */
export async function callApi(baseUrl, apiPath, { method = 'GET', body } = {}) {
  const init = { method, headers: {} };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = typeof body === 'string' ? body : JSON.stringify(body);
  }
  const res = await fetch(new URL(apiPath.replace(/^\//, ''), baseUrl), init);
  const text = await res.text();
  let data;
  try {
    data = text ? JSON.parse(text) : undefined;
  } catch {
    data = undefined;
  }
  return { status: res.status, data, text };
}

/**
 * Starts host, fakes and browser.
 *
 * Options:
 *   fakeImages  start the fake images provider and point the host's settings at it
 *   apiKey      key written into the host's settings with the fake (default 'sk-test-0000abcd');
 *               pass '' to leave the key unset
 *   config      extra settings to PUT into /api/config (model, size, ...)
 *   host        options passed on to startHost (dataDir, args, ...)
 *   viewport, colorScheme, browserArgs
 *
 * Returns { host, fakeImages, browser, context, page, pageErrors, url(path),
 *           api(path, init), newPage(), screenshot(page, name), close() }.
 * `browser` and `context` are the same persistent browser context.
 * `pageErrors` collects uncaught script errors of every page opened through the env.
 */
export async function startBrowserEnv({
  fakeImages = false,
  apiKey = 'sk-test-0000abcd',
  config,
  host: hostOptions = {},
  viewport = defaultViewport,
  colorScheme = 'light',
  browserArgs = [],
} = {}) {
  const cleanups = [];
  const cleanup = async () => {
    while (cleanups.length) {
      const fn = cleanups.pop();
      try {
        await fn();
      } catch {
        /* keep tearing down the rest */
      }
    }
  };
  try {
    let fake = null;
    if (fakeImages) {
      const { startFakeImages } = await import('../fakes/images.mjs');
      fake = await startFakeImages();
      cleanups.push(() => fake.close());
    }

    const host = await startHost(hostOptions);
    cleanups.push(() => {
      if (!hostOptions.dataDir) removeDir(host.dataDir);
      if (!hostOptions.env && host.env.XDG_RUNTIME_DIR) removeDir(host.env.XDG_RUNTIME_DIR);
    });
    cleanups.push(() => host.stop());

    const settings = { ...(config || {}) };
    if (fake) {
      // The host appends "/v1/images/generations" to the stored address.
      settings.baseUrl = fake.url.replace(/\/v1\/?$/, '');
      if (apiKey) settings.apiKey = apiKey;
    }
    if (Object.keys(settings).length) {
      const r = await callApi(host.url, '/api/config', { method: 'PUT', body: settings });
      if (r.status !== 200) throw new Error(`could not write the host settings: ${r.status} ${r.text}`);
    }

    const browser = await launchBrowser({ viewport, colorScheme, args: browserArgs });
    cleanups.push(() => browser.close());
    const { context } = browser;

    const pageErrors = [];
    const watch = (page) => {
      page.on('pageerror', (err) => pageErrors.push(err));
      return page;
    };
    context.pages().forEach(watch);
    const page = watch(context.pages()[0] || (await context.newPage()));

    const shotDir = path.join(repoRoot, 'tests', '.tmp', 'screenshots');
    return {
      host,
      fakeImages: fake,
      browser: context,
      context,
      page,
      pageErrors,
      url: (p = '') => new URL(String(p).replace(/^\//, ''), host.url).href,
      api: (p, init) => callApi(host.url, p, init),
      newPage: async () => watch(await context.newPage()),
      async screenshot(target, name) {
        fs.mkdirSync(shotDir, { recursive: true });
        const file = path.join(shotDir, `${name}.png`);
        await target.screenshot({ path: file });
        return file;
      },
      close: cleanup,
    };
  } catch (e) {
    await cleanup();
    throw e;
  }
}

const clockedEnvs = new WeakSet();

/**
 * Opens a canvas project of the new interface in a fresh page (closing `previous`).
 * With `clock`, the page's timers (autosave, toasts) only run when the test advances
 * them; the fake clock belongs to the whole browser context, so later pages let it run.
 */
export async function openNextProject(env, id, { clock = false, previous } = {}) {
  if (previous) await previous.close();
  const page = await env.newPage();
  if (clock) {
    await page.clock.install();
    clockedEnvs.add(env);
  } else if (clockedEnvs.has(env)) {
    await page.clock.resume();
  }
  await page.goto(env.url(`next/?open=${id}`));
  await page.locator('#canvasView').waitFor();
  if (clock) await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  return page;
}

/** Whether a test of this environment has installed the fake clock. */
export const clockInstalledFor = (env) => clockedEnvs.has(env);
