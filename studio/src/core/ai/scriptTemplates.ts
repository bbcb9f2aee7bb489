import type { Capability } from './types';

export interface ScriptTemplate {
  id: 'openai' | 'gemini';
  /** Translation key of the template's name. */
  labelKey: string;
  code: string;
}

const base = `const base = String(baseUrl || '').trim().replace(/\\/+$/, '');`;

const imageOpenAI = `${base}
const auth = { Authorization: 'Bearer ' + apiKey };
const count = Number(params.count) || 1;
let reply;
if (images.length === 0) {
  reply = await request({
    method: 'POST',
    url: base + '/v1/images/generations',
    headers: { ...auth, 'Content-Type': 'application/json' },
    data: { model, prompt, n: count, size: params.size, response_format: 'b64_json' },
  });
} else {
  const form = new FormData();
  form.append('model', model);
  form.append('prompt', prompt);
  form.append('n', String(count));
  form.append('response_format', 'b64_json');
  for (const image of images) {
    const blob = await (await fetch(image)).blob();
    form.append('image', blob, 'ref.png');
  }
  // The browser sets the multipart boundary itself.
  reply = await request({ method: 'POST', url: base + '/v1/images/edits', headers: auth, data: form });
}
return (reply.data || []).map((item) =>
  item.b64_json ? 'data:image/png;base64,' + item.b64_json : item.url,
).filter(Boolean);`;

const imageGemini = `${base}
const parts = [{ text: prompt }];
for (const image of images) {
  const match = /^data:([^;]+);base64,(.*)$/.exec(image) || [];
  parts.push({ inline_data: { mime_type: match[1] || 'image/png', data: match[2] || '' } });
}
const reply = await request({
  method: 'POST',
  url: base + '/v1beta/models/' + model + ':generateContent',
  headers: { 'x-goog-api-key': apiKey, 'Content-Type': 'application/json' },
  data: { contents: [{ role: 'user', parts }], generationConfig: { responseModalities: ['IMAGE'] } },
});
const out = [];
for (const candidate of reply.candidates || []) {
  for (const part of (candidate.content && candidate.content.parts) || []) {
    const data = part.inlineData || part.inline_data;
    if (data && data.data) out.push('data:' + (data.mimeType || data.mime_type || 'image/png') + ';base64,' + data.data);
  }
}
return out;`;

const videoOpenAI = `${base}
const headers = { Authorization: 'Bearer ' + apiKey, 'Content-Type': 'application/json' };
const task = await request({
  method: 'POST',
  url: base + '/v1/videos',
  headers,
  data: { model, prompt, seconds: String(params.seconds || '') },
});
const done = await poll(
  () => request({ method: 'GET', url: base + '/v1/videos/' + task.id, headers }),
  (reply) => (reply.status === 'completed' ? reply : null),
  { intervalMs: 2500, timeoutMs: 300000 },
);
return { url: done.video_url || done.url };`;

const videoGemini = `${base}
const headers = { 'x-goog-api-key': apiKey, 'Content-Type': 'application/json' };
const instance = { prompt };
if (images[0]) {
  const match = /^data:([^;]+);base64,(.*)$/.exec(images[0]) || [];
  instance.image = { bytesBase64Encoded: match[2] || '', mimeType: match[1] || 'image/png' };
}
const operation = await request({
  method: 'POST',
  url: base + '/v1beta/models/' + model + ':predictLongRunning',
  headers,
  data: { instances: [instance], parameters: { aspectRatio: params.ratio } },
});
const done = await poll(
  () => request({ method: 'GET', url: base + '/v1beta/' + operation.name, headers }),
  (reply) => (reply.done ? reply : null),
  { intervalMs: 5000, timeoutMs: 300000 },
);
const samples = (done.response && done.response.generateVideoResponse && done.response.generateVideoResponse.generatedSamples) || [];
const uri = samples[0] && samples[0].video && samples[0].video.uri;
if (!uri) throw new Error('Gemini 未返回视频 URI');
const url = new URL(uri);
if (!url.searchParams.has('key')) url.searchParams.set('key', apiKey);
return url.toString();`;

const audioOpenAI = `${base}
return request({
  method: 'POST',
  url: base + '/v1/audio/speech',
  headers: { Authorization: 'Bearer ' + apiKey, 'Content-Type': 'application/json' },
  data: { model, input: prompt, voice: params.voice, response_format: params.format, speed: Number(params.speed) },
  responseType: 'blob',
});`;

const audioGemini = `${base}
const reply = await request({
  method: 'POST',
  url: base + '/v1beta/models/' + model + ':generateContent',
  headers: { 'x-goog-api-key': apiKey, 'Content-Type': 'application/json' },
  data: {
    contents: [{ role: 'user', parts: [{ text: prompt }] }],
    generationConfig: {
      responseModalities: ['AUDIO'],
      speechConfig: { voiceConfig: { prebuiltVoiceConfig: { voiceName: params.voice } } },
    },
  },
});
const parts = (reply.candidates && reply.candidates[0] && reply.candidates[0].content && reply.candidates[0].content.parts) || [];
const part = parts.find((p) => p.inlineData || p.inline_data);
if (!part) throw new Error('Gemini 未返回音频');
return { data: (part.inlineData || part.inline_data).data };`;

const textOpenAI = `${base}
const body = { model, input: messages };
if (reasoningEffort && reasoningEffort !== 'auto') body.reasoning = { effort: reasoningEffort };
const reply = await request({
  method: 'POST',
  url: base + '/v1/responses',
  headers: { Authorization: 'Bearer ' + apiKey, 'Content-Type': 'application/json' },
  data: body,
});
const text = reply.output_text || (reply.output || [])
  .flatMap((entry) => entry.content || [])
  .map((content) => content.text || '')
  .join('');
onDelta(text);
return text;`;

const textGemini = `${base}
const contents = messages
  .filter((m) => m.role !== 'system')
  .map((m) => ({ role: m.role === 'assistant' ? 'model' : 'user', parts: [{ text: String(m.content) }] }));
const data = { contents };
if (systemPrompt) data.systemInstruction = { parts: [{ text: systemPrompt }] };
const reply = await request({
  method: 'POST',
  url: base + '/v1beta/models/' + model + ':generateContent',
  headers: { 'x-goog-api-key': apiKey, 'Content-Type': 'application/json' },
  data,
});
const parts = (reply.candidates && reply.candidates[0] && reply.candidates[0].content && reply.candidates[0].content.parts) || [];
const text = parts.map((p) => p.text || '').join('');
onDelta(text);
return text;`;

export const SCRIPT_TEMPLATES: Record<Capability, ScriptTemplate[]> = {
  image: [
    { id: 'openai', labelKey: 'modelPlugin.templates.openai', code: imageOpenAI },
    { id: 'gemini', labelKey: 'modelPlugin.templates.gemini', code: imageGemini },
  ],
  video: [
    { id: 'openai', labelKey: 'modelPlugin.templates.openai', code: videoOpenAI },
    { id: 'gemini', labelKey: 'modelPlugin.templates.gemini', code: videoGemini },
  ],
  audio: [
    { id: 'openai', labelKey: 'modelPlugin.templates.openai', code: audioOpenAI },
    { id: 'gemini', labelKey: 'modelPlugin.templates.gemini', code: audioGemini },
  ],
  text: [
    { id: 'openai', labelKey: 'modelPlugin.templates.openai', code: textOpenAI },
    { id: 'gemini', labelKey: 'modelPlugin.templates.gemini', code: textGemini },
  ],
};

type VariableType =
  | 'string'
  | 'string[]'
  | '{ role, content }[]'
  | 'object'
  | '"auto" | "low" | "medium" | "high" | "xhigh"'
  | 'function'
  | 'AbortSignal';

export interface ScriptVariable {
  name: string;
  type: VariableType;
  /** Capabilities that see the variable; empty means all. */
  capabilities: Capability[];
  /** Translation key of its description. */
  descriptionKey: string;
}

const v = (name: string, type: VariableType, capabilities: Capability[] = []): ScriptVariable => ({
  name,
  type,
  capabilities,
  descriptionKey: `modelPlugin.variables.${name}`,
});

export const SCRIPT_VARIABLES: ScriptVariable[] = [
  v('prompt', 'string', ['image', 'video', 'audio']),
  v('images', 'string[]', ['image', 'video']),
  v('messages', '{ role, content }[]', ['text']),
  v('params', 'object'),
  v('model', 'string'),
  v('baseUrl', 'string'),
  v('apiKey', 'string'),
  v('systemPrompt', 'string'),
  v('reasoningEffort', '"auto" | "low" | "medium" | "high" | "xhigh"', ['text']),
  v('http', 'object'),
  v('request', 'function'),
  v('poll', 'function'),
  v('sleep', 'function'),
  v('signal', 'AbortSignal'),
  v('onDelta', 'function', ['text']),
];

export function scriptVariablesFor(capability: Capability): ScriptVariable[] {
  return SCRIPT_VARIABLES.filter((item) => item.capabilities.length === 0 || item.capabilities.includes(capability));
}

export const SCRIPT_RETURNS_KEY: Record<Capability, string> = {
  image: 'modelPlugin.returns.image',
  video: 'modelPlugin.returns.video',
  audio: 'modelPlugin.returns.audio',
  text: 'modelPlugin.returns.text',
};
