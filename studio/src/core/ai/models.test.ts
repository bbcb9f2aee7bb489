import { describe, expect, it } from 'vitest';
import {
  channelForModel,
  isAiConfigReady,
  modelDisplayName,
  modelLabel,
  modelScriptOf,
  modelsOfCapability,
  pickModelFor,
  requestConfigFor,
  resolveModelRef,
} from './models';
import { emptyPickerMessage, pickerOptions } from './pickerOptions';
import { configWith, geminiChannel, openaiChannel } from './testConfig';

const channels = [openaiChannel, geminiChannel];
const config = configWith(channels, { model: 'a::gpt-image-2', imageModel: 'g::gemini-image' });

describe('resolveModelRef', () => {
  it.each([
    ['', ''],
    ['   ', ''],
    [' a::gpt-image-2 ', 'a::gpt-image-2'],
    ['a::veo-3', ''],
    ['zz::gpt-image-2', ''],
    ['shared', 'a::shared'],
    ['veo-3', 'g::veo-3'],
    ['unknown-model', 'unknown-model'],
    ['g::gemini-image', 'g::gemini-image'],
  ])('%j resolves to %j', (choice, expected) => {
    expect(resolveModelRef(choice, channels)).toBe(expected);
  });

  it('splits at the first "::" only', () => {
    const odd = [{ ...openaiChannel, models: [{ name: 'x::y', capability: 'text' as const }] }];
    expect(resolveModelRef('a::x::y', odd)).toBe('a::x::y');
  });
});

describe('channelForModel', () => {
  it.each([
    ['g::veo-3', 'g'],
    ['g::not-listed', 'g'],
    ['veo-3', 'g'],
    ['shared', 'a'],
    ['missing::x', 'a'],
    ['nothing-has-this', 'a'],
    ['', 'a'],
  ])('%j uses channel %s', (ref, id) => {
    expect(channelForModel(config, ref).id).toBe(id);
  });

  it('builds the legacy channel when there is none', () => {
    const legacy = configWith([], { baseUrl: ' https://legacy.example.com ', apiKey: 'k', model: 'default::gpt-image-2' });
    const channel = channelForModel(legacy, 'x');
    expect(channel).toMatchObject({ id: 'default', name: '默认渠道', baseUrl: 'https://legacy.example.com', apiKey: 'k' });
    expect(channel.models.map((m) => [m.name, m.capability])).toEqual([
      ['gpt-image-2', 'image'],
      ['grok-imagine-video', 'video'],
      ['gpt-5.5', 'text'],
      ['gpt-4o-mini-tts', 'audio'],
    ]);
  });
});

describe('requestConfigFor', () => {
  it('points a copy at the reference channel with the bare model', () => {
    const copy = requestConfigFor(config, 'g::veo-3');
    expect(copy).toMatchObject({ model: 'veo-3', baseUrl: 'https://g.example.com', apiKey: '', apiFormat: 'gemini' });
    expect(config.model).toBe('a::gpt-image-2');
  });

  it('falls back to the configured model for an empty reference', () => {
    expect(requestConfigFor(config, '  ')).toMatchObject({
      model: 'gpt-image-2',
      baseUrl: 'https://a.example.com',
      apiKey: 'ka',
    });
  });
});

describe('modelsOfCapability and picker options', () => {
  it.each([
    ['image', ['a::gpt-image-2', 'g::gemini-image', 'g::shared']],
    ['text', ['a::gpt-5.5', 'a::shared']],
    ['video', ['g::veo-3']],
    ['audio', []],
  ] as const)('%s', (capability, refs) => {
    expect(modelsOfCapability(config, capability)).toEqual(refs);
  });

  it('without a capability lists all models', () => {
    expect(modelsOfCapability(config)).toEqual(config.models);
  });

  it('puts a bare current value first only without a capability filter', () => {
    expect(pickerOptions(config, 'loose-model')[0]).toBe('loose-model');
    expect(pickerOptions(config, 'loose-model', 'image')).not.toContain('loose-model');
    expect(pickerOptions(config, 'a::gpt-5.5')).toEqual(['a::gpt-5.5', ...config.models.filter((r) => r !== 'a::gpt-5.5')]);
    expect(pickerOptions(config, '')).toEqual(config.models);
  });

  it.each([
    ['audio with other models configured', configWith(channels), 'audio', '请先在渠道里为音频指定模型'],
    ['no model anywhere', configWith([{ ...openaiChannel, models: [] }]), 'image', '请先到配置里添加渠道和模型'],
    ['no model, no capability', configWith([{ ...openaiChannel, models: [] }]), undefined, '请先到配置里添加渠道和模型'],
  ] as const)('empty list message: %s', (_, cfg, capability, message) => {
    expect(emptyPickerMessage(cfg, capability)).toBe(message);
  });
});

describe('pickModelFor', () => {
  it.each([
    ['a::gpt-image-2', 'image', 'a::gpt-image-2'],
    ['shared', 'text', 'shared'],
    ['a::gpt-5.5', 'image', 'g::gemini-image'],
    ['', 'image', 'g::gemini-image'],
    ['', 'video', 'default::grok-imagine-video'],
    ['g::veo-3', 'video', 'g::veo-3'],
  ] as const)('%j for %s gives %j', (ref, capability, expected) => {
    expect(pickModelFor(config, ref, capability)).toBe(expected);
  });
});

describe('labels and scripts', () => {
  it.each([
    ['g::gemini-image', 'Nano', 'Nano（Gee）'],
    ['a::gpt-5.5', 'gpt-5.5', 'gpt-5.5（Alpha）'],
    ['missing::thing', 'thing', 'thing'],
    ['bare-name', 'bare-name', 'bare-name'],
  ])('%s', (ref, label, display) => {
    expect(modelLabel(config, ref)).toBe(label);
    expect(modelDisplayName(config, ref)).toBe(display);
  });

  it.each([
    ['a::gpt-5.5', 'return "x";'],
    ['gpt-5.5', 'return "x";'],
    ['a::gpt-image-2', ''],
    ['g::gpt-5.5', ''],
  ])('script of %s', (ref, script) => {
    expect(modelScriptOf(config, ref)).toBe(script);
  });
});

describe('isAiConfigReady', () => {
  it.each([
    ['a::gpt-image-2', true],
    ['g::veo-3', false],
    ['', false],
    ['   ', false],
    ['nothing-has-this', true],
  ])('%j is ready: %s', (ref, ready) => {
    expect(isAiConfigReady(config, ref)).toBe(ready);
  });
});
