// Small clients for the desktop-service endpoints, shared by the desktop-*.test.mjs files.
import http from 'node:http';

import { call } from '../support/api.mjs';

export { call };

export function bindFolder(host, projectId, folder) {
  return call(host, '/api/save-path', { method: 'POST', json: { projectId, path: folder } });
}

// A browser opens at most six connections to one origin; the uploads do the same.
const browserLikeAgent = new http.Agent({ keepAlive: true, maxSockets: 6 });

/**
 * POSTs a multipart form to /api/save-media. `fields` is a list of [name, value]
 * pairs in order; a value of { bytes, filename } becomes a file part.
 */
export async function saveMedia(host, fields, { query = '' } = {}) {
  const form = new FormData();
  for (const [name, value] of fields) {
    if (value && typeof value === 'object') form.append(name, new Blob([value.bytes]), value.filename);
    else form.append(name, value);
  }
  const encoded = new Response(form);
  const body = Buffer.from(await encoded.arrayBuffer());
  const headers = { 'content-type': encoded.headers.get('content-type'), 'content-length': body.length };
  return new Promise((resolve, reject) => {
    const req = http.request(
      { host: '127.0.0.1', port: host.port, method: 'POST', path: '/api/save-media' + query, headers, agent: browserLikeAgent },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (d) => (text += d));
        res.on('end', () => resolve({ status: res.statusCode, text, data: safeJSON(text) }));
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

/** A raw request with any Host and headers (fetch does not let a script choose the Host). */
export function rawRequest(port, { method = 'GET', path, headers = {}, body }) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path, headers, setHost: false }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode, text, data: safeJSON(text) }));
    });
    req.on('error', reject);
    if (body !== undefined) req.end(body);
    else req.end();
  });
}

function safeJSON(text) {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}
