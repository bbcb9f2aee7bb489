// Shared by the canvas-*.test.mjs files: the host with a clean data folder and
// small clients for its JSON API and raw HTTP.
import fs from 'node:fs';
import net from 'node:net';
import { startHost } from '../support/host.mjs';

/** Starts the host; `stop()` also removes its data and runtime folders. */
export async function startCanvasHost(options = {}) {
  const host = await startHost(options);
  const stop = host.stop.bind(host);
  host.stop = async () => {
    await stop();
    if (!options.dataDir) fs.rmSync(host.dataDir, { recursive: true, force: true });
    if (!options.env && host.env.XDG_RUNTIME_DIR) fs.rmSync(host.env.XDG_RUNTIME_DIR, { recursive: true, force: true });
  };
  return host;
}

import { call } from '../support/api.mjs';

export { call };

/** One raw HTTP/1.1 request (the path is sent exactly as given); resolves with the reply text. */
export function raw(host, method, target) {
  return new Promise((resolve, reject) => {
    const sock = net.connect(host.port, '127.0.0.1');
    let data = Buffer.alloc(0);
    sock.on('data', (d) => (data = Buffer.concat([data, d])));
    sock.on('end', () => resolve(data.toString('utf8')));
    sock.on('error', reject);
    const length = method === 'GET' || method === 'HEAD' ? '' : 'Content-Length: 0\r\n';
    sock.write(`${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n${length}Connection: close\r\n\r\n`);
  });
}

/** Points the host at a fake images endpoint with `apiKey`. */
export async function useFake(host, fake, apiKey) {
  const r = await call(host, '/api/config', {
    method: 'PUT',
    json: { baseUrl: fake.url.replace(/\/v1$/, ''), apiKey },
  });
  if (r.status !== 200) throw new Error(`settings not saved: ${r.status} ${r.text}`);
}
