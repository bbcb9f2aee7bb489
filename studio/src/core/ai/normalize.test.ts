import { describe, expect, it } from 'vitest';
import { loadAiState, migrateAiState, normalizeAudioSpeed, normalizeChannel, normalizeModels } from './normalize';

describe('loadAiState', () => {
  it('with nothing stored gives the built-in default channel and defaults', () => {
    const { config, webdav } = loadAiState(undefined);
    expect(config.channels).toEqual([
      {
        id: 'default',
        name: '默认渠道',
        baseUrl: 'https://api.openai.com',
        apiKey: '',
        apiFormat: 'openai',
        models: [
          { name: 'gpt-image-2', capability: 'image' },
          { name: 'grok-imagine-video', capability: 'video' },
          { name: 'gpt-5.5', capability: 'text' },
          { name: 'gpt-4o-mini-tts', capability: 'audio' },
        ],
      },
    ]);
    expect(config).toMatchObject({
      models: ['default::gpt-image-2', 'default::grok-imagine-video', 'default::gpt-5.5', 'default::gpt-4o-mini-tts'],
      imageModel: 'default::gpt-image-2',
      audioModel: 'default::gpt-4o-mini-tts',
      channelMode: 'local',
    });
    expect(webdav).toEqual({ url: '', username: '', password: '', directory: 'skyloom', lastSyncedAt: '' });
  });

  it('turns a legacy record without channels into one "default" channel', () => {
    const { config } = loadAiState({
      config: { baseUrl: ' https://legacy.example.com/v1 ', apiKey: 'sk-1', model: 'gpt-image-2', imageModel: '' },
    });
    expect(config.channels).toHaveLength(1);
    expect(config.channels[0]).toMatchObject({ id: 'default', baseUrl: 'https://legacy.example.com/v1', apiKey: 'sk-1' });
    expect(config.channels[0].models).toContainEqual({ name: 'gpt-image-2', capability: 'image' });
    expect(config.imageModel).toBe('default::gpt-image-2');
  });

  it.each([
    ['not a list', { channels: 'x' }],
    ['an empty list', { channels: [] }],
    ['only broken entries', { channels: [null, 7, 'str', []] }],
  ])('a channel list that is %s still yields one usable channel', (_, stored) => {
    const { config } = loadAiState({ config: stored });
    expect(config.channels).toHaveLength(1);
    expect(config.channels[0].id).toBe('default');
    expect(config.channels[0].baseUrl).not.toBe('');
  });

  it('names and numbers stored channels that lack id or name', () => {
    const { config } = loadAiState({
      config: {
        channels: [
          { apiFormat: 'gemini', models: ['gemini-2.5-flash-image'] },
          { name: '  ', apiFormat: 'weird', baseUrl: ' https://b.example.com/ ', models: [] },
          { id: ' x ', name: ' Named ', apiFormat: 'ark' },
        ],
      },
    });
    expect(config.channels.map((c) => [c.id, c.name, c.apiFormat, c.baseUrl])).toEqual([
      ['default', '默认渠道', 'gemini', 'https://generativelanguage.googleapis.com'],
      ['channel-2', '渠道 2', 'openai', 'https://b.example.com/'],
      ['x', 'Named', 'ark', 'https://ark.cn-beijing.volces.com/api/v3'],
    ]);
  });

  it('resolves default models against the loaded channels', () => {
    const { config } = loadAiState({
      config: {
        channels: [{ id: 'c', name: 'C', models: ['my-image', 'chat-1', { name: 'speaker', capability: 'audio' }] }],
        model: 'my-image',
        imageModel: 'gone::old',
        videoModel: 'gone::video',
        textModel: '',
        audioModel: 'speaker',
      },
    });
    expect(config.models).toEqual(['c::my-image', 'c::chat-1', 'c::speaker']);
    // A stale image choice falls back to `model`; text falls back to `model` too.
    expect(config.imageModel).toBe('c::my-image');
    expect(config.textModel).toBe('c::my-image');
    expect(config.videoModel).toBe('');
    expect(config.audioModel).toBe('c::speaker');
  });

  it('keeps a bare default that no channel lists', () => {
    const { config } = loadAiState({ config: { channels: [{ id: 'c', models: ['a'] }], videoModel: 'ext-video' } });
    expect(config.videoModel).toBe('ext-video');
  });

  it.each([
    ['audioVoice', '', 'alloy'],
    ['audioVoice', 'robot', 'alloy'],
    ['audioVoice', 'cedar', 'cedar'],
    ['audioFormat', 'ogg', 'mp3'],
    ['audioFormat', 'flac', 'flac'],
    ['audioSpeed', '9', '4'],
    ['audioSpeed', 'fast', '1'],
    ['audioSpeed', '', '1'],
    ['reasoningEffort', '', 'auto'],
    ['videoSeconds', '', '6'],
    ['vquality', '', '720'],
    ['videoGenerateAudio', '', 'true'],
    ['videoWatermark', '', 'false'],
    ['canvasImageCount', '', '1'],
    ['canvasImageCount', '3', '3'],
    ['audioInstructions', undefined, ''],
    ['channelMode', 'cloud', 'local'],
    ['apiFormat', 'other', 'openai'],
  ])('%s stored as %j reads as %j', (field, stored, expected) => {
    const { config } = loadAiState({ config: { [field]: stored } });
    expect(config[field as keyof typeof config]).toBe(expected);
  });

  it('overlays stored WebDAV settings on the defaults', () => {
    const { webdav } = loadAiState({ webdav: { url: 'https://dav.example.com', directory: 'mine' } });
    expect(webdav).toEqual({ url: 'https://dav.example.com', username: '', password: '', directory: 'mine', lastSyncedAt: '' });
  });
});

describe('normalizeModels', () => {
  it('accepts names and records, drops blanks and repeats, keeps scripts and labels trimmed', () => {
    expect(
      normalizeModels([
        ' gpt-image-2 ',
        '',
        { name: 'gpt-image-2', capability: 'text' },
        { name: ' custom ', capability: 'video', script: '  return 1;  ', label: ' Nice ' },
        { name: 'chat', capability: 'bogus', script: '   ', label: '' },
        { name: '   ' },
        42,
        null,
      ]),
    ).toEqual([
      { name: 'gpt-image-2', capability: 'image' },
      { name: 'custom', capability: 'video', script: 'return 1;', label: 'Nice' },
      { name: 'chat', capability: 'text' },
    ]);
  });

  it('gives a fresh 21-character id and the new-channel name to a bare record', () => {
    const channel = normalizeChannel({});
    expect(channel.id).toMatch(/^[A-Za-z0-9_-]{21}$/);
    expect(channel.name).toBe('新渠道');
    expect(channel.apiKey).toBe('');
  });

  it.each([
    ['0.1', '0.25'],
    ['1.234', '1.23'],
    ['2.5', '2.5'],
    ['4.01', '4'],
    [1.5, '1.5'],
  ])('speed %j reads as %j', (raw, expected) => {
    expect(normalizeAudioSpeed(raw)).toBe(expected);
  });
});

describe('migrateAiState', () => {
  it.each([
    [0, '3', '1'],
    [0, '2', '2'],
    [1, '3', '3'],
  ])('from version %i a canvas image count of %j becomes %j', (version, stored, expected) => {
    const migrated = migrateAiState({ config: { canvasImageCount: stored } }, version);
    expect((migrated.config as { canvasImageCount: string }).canvasImageCount).toBe(expected);
  });
});
