// A provider of our own that answers the two model-list protocols the studio
// reads: OpenAI-style GET {base}/v1/models (bearer key, `data[].id`) and
// Gemini GET {base}/v1beta/models (x-goog-api-key, `models[].name`). It
// answers browsers cross-origin the way hosted providers do.
import http from 'node:http';

export const DEFAULT_OPENAI_MODELS = ['gpt-image-2', 'Zeta-chat', 'alpha-tts', 'sora-2', ''];
export const DEFAULT_GEMINI_MODELS = ['models/gemini-2.5-flash-image', 'models/veo-3', 'imagen-4'];

/**
 * Options: apiKey (the only key accepted), openaiModels, geminiModels,
 * geminiReply (replaces the whole Gemini reply body, for error shapes),
 * status (forces this status on every model-list reply, body `statusBody`).
 * Returns { url, requests, close() }; `requests` records method, path and headers.
 */
export async function startModelsProvider({
  apiKey = 'sk-fake-models',
  openaiModels = DEFAULT_OPENAI_MODELS,
  geminiModels = DEFAULT_GEMINI_MODELS,
  geminiReply,
  status,
  statusBody = '',
} = {}) {
  const requests = [];
  const server = http.createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.setHeader('Access-Control-Allow-Headers', 'authorization, x-goog-api-key, content-type');
    res.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS');
    if (req.method === 'OPTIONS') {
      res.writeHead(204);
      res.end();
      return;
    }
    const url = new URL(req.url, 'http://localhost');
    requests.push({ method: req.method, path: url.pathname, headers: { ...req.headers } });
    const json = (code, body) => {
      res.writeHead(code, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(body));
    };
    if (status) {
      res.writeHead(status, { 'Content-Type': 'text/plain' });
      res.end(statusBody);
      return;
    }
    if (req.method === 'GET' && url.pathname === '/v1/models') {
      if (req.headers.authorization !== `Bearer ${apiKey}`) {
        json(401, { error: { message: 'Incorrect API key provided', type: 'invalid_request_error' } });
        return;
      }
      json(200, { object: 'list', data: openaiModels.map((id) => ({ id, object: 'model', owned_by: 'fake' })) });
      return;
    }
    if (req.method === 'GET' && url.pathname === '/v1beta/models') {
      if (req.headers['x-goog-api-key'] !== apiKey) {
        json(400, { error: { code: 400, message: 'API key not valid. Please pass a valid API key.', status: 'INVALID_ARGUMENT' } });
        return;
      }
      json(200, geminiReply ?? { models: geminiModels.map((name) => ({ name, displayName: name })) });
      return;
    }
    json(404, { error: { message: `no route ${url.pathname}` } });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}
