// A small JSON-minded client for the host's endpoints, shared by the process tests.

/** fetch against the host; resolves with { status, data, text, headers }. */
export async function call(host, route, { method = 'GET', json, body, headers = {} } = {}) {
  const init = { method, headers: { ...headers } };
  if (json !== undefined) init.body = JSON.stringify(json);
  else if (body !== undefined) init.body = body;
  const r = await fetch(host.url + route.replace(/^\//, ''), init);
  const text = await r.text();
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    data = undefined;
  }
  return { status: r.status, data, text, headers: r.headers };
}
