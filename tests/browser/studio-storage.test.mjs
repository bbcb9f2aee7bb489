// The studio's storage and provider code in chromium at the real host's
// origin: the image file store with a real PNG in IndexedDB, the "app_state"
// fallback to localStorage, and `listProviderModels` against our fake
// provider. The code under test is bundled from the studio sources and
// injected into the served page, so nothing test-only ships in the product.
import assert from 'node:assert/strict';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';
import { repoRoot } from '../support/host.mjs';
import { startBrowserEnv } from '../support/browser.mjs';
import { startModelsProvider } from '../fakes/models-provider.mjs';

const studioDir = path.join(repoRoot, 'studio');

async function bundleUnderTest() {
  const { build } = await import(pathToFileURL(path.join(studioDir, 'node_modules/vite/dist/node/index.js')).href);
  const result = await build({
    configFile: false,
    root: studioDir,
    logLevel: 'silent',
    build: {
      write: false,
      minify: false,
      lib: { entry: path.join(studioDir, 'test/browserEntry.ts'), formats: ['iife'], name: 'studioUnderTest' },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]).flatMap((r) => r.output);
  return outputs.find((o) => o.type === 'chunk').code;
}

function crc32(buf) {
  let c = ~0;
  for (const byte of buf) {
    c ^= byte;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

/** A real RGBA PNG of the given size. */
function makePng(width, height) {
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([len, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = [];
  for (let y = 0; y < height; y++) {
    rows.push(Buffer.from([0]));
    for (let x = 0; x < width; x++) rows.push(Buffer.from([x * 40, y * 60, 200, 255]));
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

let env;
let page;
let bundle;

before(async () => {
  [bundle, env] = await Promise.all([bundleUnderTest(), startBrowserEnv()]);
  page = env.page;
});

after(async () => {
  await env?.close();
});

async function openStudio(target = page) {
  await target.goto(env.url('/'));
  await target.getByTestId('home-page').waitFor();
  await target.addScriptTag({ content: bundle });
}

describe('image file store', () => {
  it('round-trips a PNG Blob through IndexedDB across page loads', async () => {
    const png = makePng(5, 3);
    await openStudio();
    const uploaded = await page.evaluate(async (bytes) => {
      const blob = new Blob([new Uint8Array(bytes)], { type: 'image/png' });
      return window.studioUnderTest.uploadImage(blob);
    }, [...png]);
    assert.match(uploaded.storageKey, /^image:[A-Za-z0-9_-]{21}$/);
    assert.match(uploaded.url, /^blob:/);
    assert.deepEqual(
      { width: uploaded.width, height: uploaded.height, bytes: uploaded.bytes, mimeType: uploaded.mimeType },
      { width: 5, height: 3, bytes: png.length, mimeType: 'image/png' },
    );

    // A new page session recreates the address from the stored Blob.
    await openStudio();
    const read = await page.evaluate(async (key) => {
      const { getImageBlob, resolveImageUrl } = window.studioUnderTest;
      const blob = await getImageBlob(key);
      const url = await resolveImageUrl(key);
      const img = new Image();
      img.src = url;
      await img.decode();
      const raw = await new Promise((resolve, reject) => {
        const req = indexedDB.open('skyloom');
        req.onerror = () => reject(req.error);
        req.onsuccess = () => {
          const db = req.result;
          const get = db.transaction('image_files').objectStore('image_files').get(key);
          get.onsuccess = () => resolve(Object.prototype.toString.call(get.result));
        };
      });
      return { bytes: [...new Uint8Array(await blob.arrayBuffer())], type: blob.type, size: [img.naturalWidth, img.naturalHeight], raw };
    }, uploaded.storageKey);
    assert.deepEqual(Buffer.from(read.bytes), png);
    assert.equal(read.type, 'image/png');
    assert.deepEqual(read.size, [5, 3]);
    assert.equal(read.raw, '[object Blob]');
  });

  it('shows the stored image in the storage usage view', async () => {
    await page.goto(env.url('/?apiKey=view'));
    await page.locator('.ant-modal').getByRole('tab', { name: '本地存储' }).click();
    const row = page.getByTestId('storage-usage').locator('tr', { hasText: 'image_files' });
    await row.waitFor();
    assert.match(await row.innerText(), /图片文件[\s\S]*1 条/);
  });

  it('deletes a stored image', async () => {
    await openStudio();
    const result = await page.evaluate(async () => {
      const { uploadImage, deleteStoredImages, getImageBlob, resolveImageUrl } = window.studioUnderTest;
      const { storageKey } = await uploadImage(new Blob([new Uint8Array([1, 2, 3])], { type: 'image/png' }));
      await deleteStoredImages([storageKey]);
      return { blob: await getImageBlob(storageKey), url: await resolveImageUrl(storageKey, 'fallback') };
    });
    assert.deepEqual(result, { blob: null, url: 'fallback' });
  });
});

describe('app_state storage', () => {
  it('uses IndexedDB when it works', async () => {
    await openStudio();
    const where = await page.evaluate(async () => {
      const storage = window.studioUnderTest.createAppStateStorage();
      await storage.setItem('skyloom:asset_store', '{"state":{"assets":[]},"version":1}');
      return { read: await storage.getItem('skyloom:asset_store'), local: localStorage.getItem('skyloom:asset_store') };
    });
    assert.deepEqual(where, { read: '{"state":{"assets":[]},"version":1}', local: null });
  });

  it('falls back to localStorage when IndexedDB fails', async () => {
    const broken = await env.newPage();
    await broken.addInitScript(() => {
      const fail = () => {
        throw new DOMException('IndexedDB is disabled', 'InvalidStateError');
      };
      IDBFactory.prototype.open = fail;
    });
    await openStudio(broken);
    const result = await broken.evaluate(async () => {
      const storage = window.studioUnderTest.createAppStateStorage();
      await storage.setItem('skyloom:canvas_store', '{"state":{"projects":[1]},"version":1}');
      const local = localStorage.getItem('skyloom:canvas_store');
      const read = await storage.getItem('skyloom:canvas_store');
      await storage.removeItem('skyloom:canvas_store');
      return { local, read, afterRemove: localStorage.getItem('skyloom:canvas_store') };
    });
    await broken.close();
    assert.deepEqual(result, {
      local: '{"state":{"projects":[1]},"version":1}',
      read: '{"state":{"projects":[1]},"version":1}',
      afterRemove: null,
    });
  });
});

describe('listProviderModels', () => {
  let fake;
  before(async () => {
    fake = await startModelsProvider();
  });
  after(async () => {
    await fake?.close();
  });

  const list = (channel) =>
    page.evaluate(async (ch) => {
      try {
        return { names: await window.studioUnderTest.listProviderModels(ch) };
      } catch (err) {
        return { error: err.message };
      }
    }, channel);

  const cases = [
    {
      name: 'OpenAI `data[].id`',
      channel: { apiFormat: 'openai', apiKey: 'sk-fake-models' },
      expected: { names: ['alpha-tts', 'gpt-image-2', 'sora-2', 'Zeta-chat'] },
    },
    {
      name: 'Gemini `models[].name`',
      channel: { apiFormat: 'gemini', apiKey: 'sk-fake-models' },
      expected: { names: ['gemini-2.5-flash-image', 'imagen-4', 'veo-3'] },
    },
    {
      name: 'a rejected key',
      channel: { apiFormat: 'openai', apiKey: 'wrong' },
      expected: { error: 'Incorrect API key provided' },
    },
  ];
  for (const { name, channel, expected } of cases) {
    it(name, async () => {
      await openStudio();
      const result = await list({ id: 'c', name: 'C', baseUrl: fake.url, models: [], ...channel });
      assert.deepEqual(result, expected);
    });
  }
});
