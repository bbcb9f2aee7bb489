import { describe, expect, it } from 'vitest';
import { buildApiUrl, buildGeminiUrl } from './urls';

describe('buildApiUrl', () => {
  it.each([
    ['https://api.example.com', '/images/generations', 'https://api.example.com/v1/images/generations'],
    ['https://api.example.com/', '/images/generations', 'https://api.example.com/v1/images/generations'],
    ['  https://api.example.com/v1/  ', '/images/generations', 'https://api.example.com/v1/images/generations'],
    ['https://api.example.com/v1//', '/models', 'https://api.example.com/v1/models'],
    ['https://api.example.com/V1', '/models', 'https://api.example.com/V1/models'],
    ['https://ark.example.com/api/v3', '/images/generations', 'https://ark.example.com/api/v3/images/generations'],
    ['https://ark.example.com/API/V3/', '/images/generations', 'https://ark.example.com/API/V3/images/generations'],
    [
      'https://ark.example.com/api/plan/v3/chat/completions?x=1#f',
      '/images/generations',
      'https://ark.example.com/api/plan/v3/images/generations',
    ],
    ['https://ark.example.com/api/plan/v3', '/models', 'https://ark.example.com/api/plan/v3/models'],
    ['https://ark.example.com/Api/Plan/V3/', '/models', 'https://ark.example.com/Api/Plan/V3/models'],
    // "/api/plan/v3x" is a different segment and must not be cut.
    ['https://ark.example.com/api/plan/v3x/foo', '/models', 'https://ark.example.com/api/plan/v3x/foo/v1/models'],
    ['https://proxy.example.com/openai', '/models', 'https://proxy.example.com/openai/v1/models'],
    ['not a url /api/plan/v3/x', '/models', 'not a url /api/plan/v3/x/v1/models'],
    ['', '/models', '/v1/models'],
  ])('%s + %s', (base, path, expected) => {
    expect(buildApiUrl(base, path)).toBe(expected);
  });
});

describe('buildGeminiUrl', () => {
  it.each([
    ['https://gl.example.com', undefined, 'https://gl.example.com/v1beta/models'],
    ['https://gl.example.com/', undefined, 'https://gl.example.com/v1beta/models'],
    ['https://gl.example.com/v1beta/', undefined, 'https://gl.example.com/v1beta/models'],
    ['https://gl.example.com/V1', undefined, 'https://gl.example.com/V1/models'],
    ['', undefined, 'https://generativelanguage.googleapis.com/v1beta/models'],
    [
      'https://gl.example.com',
      { model: 'models/gemini-2.5-flash', action: 'generateContent' },
      'https://gl.example.com/v1beta/models/gemini-2.5-flash:generateContent',
    ],
    [
      'https://gl.example.com',
      { model: 'tuned/a b', action: 'streamGenerateContent' },
      'https://gl.example.com/v1beta/models/tuned%2Fa%20b:streamGenerateContent',
    ],
  ])('%s with %o', (baseUrl, action, expected) => {
    expect(buildGeminiUrl({ baseUrl }, action)).toBe(expected);
  });
});
