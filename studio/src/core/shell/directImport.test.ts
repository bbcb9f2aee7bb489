import { describe, expect, it } from 'vitest';
import { loadAiState } from '../ai/normalize';
import { configWith } from '../ai/testConfig';
import { applyDirectConfig, readDirectConfig } from './directImport';

describe('readDirectConfig', () => {
  it.each([
    ['http://h/?apiKey=K&x=1#top', { apiKey: 'K', baseUrl: undefined, cleanedUrl: '/?x=1#top' }],
    ['http://h/canvas?baseurl=https%3A%2F%2Fp.example.com%2Fv1&apikey=k2', { baseUrl: 'https://p.example.com/v1', apiKey: 'k2', cleanedUrl: '/canvas' }],
    ['http://h/?baseUrl=a&baseurl=b&apiKey=c&apikey=d&y=2', { baseUrl: 'a', apiKey: 'c', cleanedUrl: '/?y=2' }],
    ['http://h/?baseUrl=&z=1', { baseUrl: '', apiKey: undefined, cleanedUrl: '/?z=1' }],
  ])('%s', (href, expected) => {
    expect(readDirectConfig(href)).toEqual(expected);
  });

  it.each(['http://h/', 'http://h/?x=1#f', 'http://h/?APIKEY=1'])('%s carries nothing to import', (href) => {
    expect(readDirectConfig(href)).toBeNull();
  });
});

describe('applyDirectConfig', () => {
  it('writes into the first channel and the legacy fields', () => {
    const base = loadAiState(undefined).config;
    const next = applyDirectConfig(base, { baseUrl: ' https://p.example.com ', apiKey: 'K' });
    expect(next.channels[0]).toMatchObject({ id: 'default', baseUrl: 'https://p.example.com', apiKey: 'K' });
    expect(next.channels[0].models).toEqual(base.channels[0].models);
    expect(next).toMatchObject({ baseUrl: 'https://p.example.com', apiKey: 'K' });
  });

  it('changes only the given value', () => {
    const base = loadAiState(undefined).config;
    const next = applyDirectConfig(base, { apiKey: 'only-key' });
    expect(next.channels[0]).toMatchObject({ baseUrl: 'https://api.openai.com', apiKey: 'only-key' });
  });

  it('creates the "default" channel when there is none', () => {
    const next = applyDirectConfig(configWith([]), { baseUrl: 'https://p.example.com', apiKey: 'K' });
    expect(next.channels).toEqual([
      { id: 'default', name: '默认渠道', baseUrl: 'https://p.example.com', apiKey: 'K', apiFormat: 'openai', models: [] },
    ]);
  });
});
