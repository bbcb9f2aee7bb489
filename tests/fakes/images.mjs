// An OpenAI-compatible images endpoint of our own: POST {url}/images/generations
// with a JSON body ({model, prompt, size, n, ...}) answered with
// {created, data: [{b64_json} | {url}]} or an error object, depending on the mode.
// Images are real PNG files made here (zlib + CRC), no image library needed.
//
//   const fake = await startFakeImages();
//   fake.url                 // "http://127.0.0.1:PORT/v1"
//   fake.setMode('url');     // see MODES below
//   fake.requests            // generation calls: {method, path, headers, body}
//   fake.downloads           // image downloads of 'url' mode: {method, path, headers}
//   await fake.close();
import crypto from 'node:crypto';
import http from 'node:http';
import zlib from 'node:zlib';

/**
 * Modes and their options (setMode(mode, opts)):
 *   'b64'          data of `n` entries with b64_json; opts.images: Buffers to send instead
 *                  (one entry each, n is then ignored)
 *   'url'          data of `n` entries with URLs this server serves with "Content-Type"
 *                  (opts.contentType, default "image/png"); opts.urls: URLs to send instead
 *   'url-no-type'  as 'url', but the files are served without "Content-Type"
 *   'error'        opts.status (default 400) with {error: {message: opts.message}}
 *   'non-json'     opts.status (default 500) with the text opts.body (default a short text)
 *   'empty'        200 with an empty `data`
 *   'hang'         the reply never comes (the connection stays open until close())
 *   'raw'          opts.status (default 200), opts.body (object sent as JSON, or a string),
 *                  opts.contentType: any reply a test needs
 */
export const MODES = ['b64', 'url', 'url-no-type', 'error', 'non-json', 'empty', 'hang', 'raw'];

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (let i = 0; i < buf.length; i++) c = CRC_TABLE[(c ^ buf[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

/**
 * A valid RGB PNG of width x height. `pixel(x, y)` returns [r, g, b]; without it
 * the image is one colour, `rgb`. `level` is the deflate level (0 keeps noise big).
 */
export function makePNG(width, height, { rgb = [200, 80, 40], pixel, level = 6 } = {}) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    raw[row] = 0; // filter: none
    for (let x = 0; x < width; x++) {
      const [r, g, b] = pixel ? pixel(x, y) : rgb;
      raw[row + 1 + x * 3] = r;
      raw[row + 2 + x * 3] = g;
      raw[row + 3 + x * 3] = b;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // colour type: RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw, { level })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** A PNG of random pixels of about `bytes` bytes (stored without compression). */
export function makeNoisePNG(bytes) {
  const side = Math.max(1, Math.round(Math.sqrt(bytes / 3)));
  const noise = crypto.randomBytes(side * side * 3);
  return makePNG(side, side, {
    level: 0,
    pixel: (x, y) => {
      const i = (y * side + x) * 3;
      return [noise[i], noise[i + 1], noise[i + 2]];
    },
  });
}

export async function startFakeImages({ apiKey } = {}) {
  const requests = [];
  const downloads = [];
  const files = new Map(); // name -> { data, type } (type null: no "Content-Type")
  const hanging = new Set();
  let mode = 'b64';
  let opts = {};
  let counter = 0;

  // Each generated image differs from the ones before, as a real provider's would.
  const nextImage = () => {
    counter += 1;
    const c = counter;
    return makePNG(8, 8, { rgb: [(c * 37) & 0xff, (c * 91) & 0xff, (c * 53) & 0xff] });
  };

  const sendJSON = (res, status, body) => {
    const text = JSON.stringify(body);
    res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
    res.end(text);
  };

  const serveFile = (req, res, url) => {
    downloads.push({ method: req.method, path: url.pathname, headers: { ...req.headers } });
    const name = url.pathname.slice('/files/'.length);
    const file = files.get(name);
    if (!file) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('no such file');
      return;
    }
    // Node adds no Content-Type by itself, so leaving it out sends none at all.
    const headers = { 'Content-Length': file.data.length };
    if (file.type !== null) headers['Content-Type'] = file.type;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : file.data);
  };

  const answer = (req, res, body, origin) => {
    if (mode === 'hang') {
      hanging.add(res);
      res.on('close', () => hanging.delete(res));
      return;
    }
    if (mode === 'error') {
      sendJSON(res, opts.status ?? 400, {
        error: { message: opts.message ?? 'fake error', type: 'invalid_request_error', param: null, code: null },
      });
      return;
    }
    if (mode === 'non-json') {
      res.writeHead(opts.status ?? 500, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end(opts.body ?? 'upstream failure');
      return;
    }
    if (mode === 'raw') {
      const text = typeof opts.body === 'string' ? opts.body : JSON.stringify(opts.body ?? {});
      res.writeHead(opts.status ?? 200, { 'Content-Type': opts.contentType ?? 'application/json' });
      res.end(text);
      return;
    }
    if (mode === 'empty') {
      sendJSON(res, 200, { created: Math.floor(Date.now() / 1000), data: [] });
      return;
    }
    const n = Number.isInteger(body.n) && body.n > 0 ? body.n : 1;
    let data;
    if (mode === 'b64') {
      const images = opts.images ?? Array.from({ length: n }, nextImage);
      data = images.map((img) => ({ b64_json: Buffer.from(img).toString('base64') }));
    } else {
      const type = mode === 'url' ? (opts.contentType ?? 'image/png') : null;
      const urls =
        opts.urls ??
        Array.from({ length: n }, () => {
          const data = nextImage();
          const name = `img-${counter}.png`;
          files.set(name, { data, type });
          return `${origin}/files/${name}`;
        });
      data = urls.map((url) => ({ url }));
    }
    sendJSON(res, 200, { created: Math.floor(Date.now() / 1000), data });
  };

  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const origin = `http://127.0.0.1:${server.address().port}`;
    if ((req.method === 'GET' || req.method === 'HEAD') && url.pathname.startsWith('/files/')) {
      serveFile(req, res, url);
      return;
    }
    const parts = [];
    req.on('data', (d) => parts.push(d));
    req.on('end', () => {
      const text = Buffer.concat(parts).toString('utf8');
      let body;
      try {
        body = JSON.parse(text);
      } catch {
        body = text;
      }
      requests.push({ method: req.method, path: url.pathname, headers: { ...req.headers }, body });
      if (req.method !== 'POST' || url.pathname !== '/v1/images/generations') {
        sendJSON(res, 404, { error: { message: `Invalid URL (${req.method} ${url.pathname})` } });
        return;
      }
      if (apiKey !== undefined && req.headers.authorization !== `Bearer ${apiKey}`) {
        sendJSON(res, 401, { error: { message: 'Incorrect API key provided.', type: 'invalid_request_error' } });
        return;
      }
      if (typeof body !== 'object' || body === null || typeof body.prompt !== 'string') {
        sendJSON(res, 400, { error: { message: "Missing required parameter: 'prompt'." } });
        return;
      }
      answer(req, res, body, origin);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  const origin = `http://127.0.0.1:${port}`;

  return {
    url: `${origin}/v1`,
    origin,
    requests,
    downloads,
    get mode() {
      return mode;
    },
    setMode(next, nextOpts = {}) {
      if (!MODES.includes(next)) throw new Error(`unknown fake images mode: ${next}`);
      mode = next;
      opts = nextOpts;
    },
    /** Serves `data` at the returned URL (with `contentType`, or none when null). */
    addFile(data, contentType = 'image/png') {
      counter += 1;
      const name = `file-${counter}`;
      files.set(name, { data: Buffer.from(data), type: contentType });
      return `${origin}/files/${name}`;
    },
    /** Ends replies held by 'hang' by dropping their connections. */
    dropHanging() {
      for (const res of hanging) res.socket?.destroy();
      hanging.clear();
    },
    close() {
      for (const res of hanging) res.socket?.destroy();
      hanging.clear();
      return new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      });
    },
  };
}
