import { describe, expect, it } from 'vitest';
import { applyCreditsChannel, removeCreditsChannel } from './credits';
import { loadAiState } from './normalize';
import { configWith, geminiChannel, openaiChannel } from './testConfig';

const gatewayModels = [
  { name: 'credit-image', capability: 'image', label: 'Credit Image' },
  { name: 'credit-chat', capability: 'text' },
];

describe('applyCreditsChannel', () => {
  it('puts the credits channel first and moves defaults without a keyed channel', () => {
    const base = configWith([openaiChannel, geminiChannel], {
      imageModel: 'g::gemini-image', // channel without key: moves
      textModel: 'a::gpt-5.5', // keyed channel: stays
      videoModel: 'g::veo-3', // no credits video model: stays
      audioModel: '',
    });
    const next = applyCreditsChannel(base, ' https://gw.example.com/ ', 'tok', gatewayModels);
    expect(next.channels.map((c) => c.id)).toEqual(['credits', 'a', 'g']);
    expect(next.channels[0]).toMatchObject({
      name: '积分服务',
      baseUrl: 'https://gw.example.com/',
      apiKey: 'tok',
      apiFormat: 'openai',
    });
    expect(next.channels[0].models[0]).toEqual({ name: 'credit-image', capability: 'image', label: 'Credit Image' });
    expect(next.imageModel).toBe('credits::credit-image');
    expect(next.textModel).toBe('a::gpt-5.5');
    expect(next.videoModel).toBe('g::veo-3');
    expect(next.audioModel).toBe('');
    expect(next.model).toBe('credits::credit-image');
    expect(next.models.slice(0, 2)).toEqual(['credits::credit-image', 'credits::credit-chat']);
  });

  it('replaces an earlier credits channel instead of adding a second', () => {
    const once = applyCreditsChannel(configWith([openaiChannel]), 'https://gw.example.com', 'tok', gatewayModels);
    const twice = applyCreditsChannel(once, 'https://gw2.example.com', 'tok2', gatewayModels);
    expect(twice.channels.map((c) => c.id)).toEqual(['credits', 'a']);
    expect(twice.channels[0].baseUrl).toBe('https://gw2.example.com');
  });

  it('changes nothing when applied twice with the same data', () => {
    const once = applyCreditsChannel(configWith([openaiChannel]), 'https://gw.example.com', 'tok', gatewayModels);
    expect(applyCreditsChannel(once, 'https://gw.example.com', 'tok', gatewayModels)).toBe(once);
  });

  it('notices a changed label as a change', () => {
    const once = applyCreditsChannel(configWith([openaiChannel]), 'https://gw.example.com', 'tok', gatewayModels);
    const relabelled = [{ ...gatewayModels[0], label: 'Other' }, gatewayModels[1]];
    expect(applyCreditsChannel(once, 'https://gw.example.com', 'tok', relabelled)).not.toBe(once);
  });
});

describe('removeCreditsChannel', () => {
  it('does nothing without a credits channel', () => {
    const base = configWith([openaiChannel]);
    expect(removeCreditsChannel(base)).toBe(base);
  });

  it('restores the built-in default channel with its four models when credits was the only one', () => {
    const base = applyCreditsChannel(configWith([]), 'https://gw.example.com', 'tok', gatewayModels);
    expect(base.channels.map((c) => c.id)).toEqual(['credits']);
    const next = removeCreditsChannel(base);
    expect(next.channels).toEqual(loadAiState(undefined).config.channels);
    expect(next).toMatchObject({
      imageModel: 'default::gpt-image-2',
      videoModel: 'default::grok-imagine-video',
      textModel: 'default::gpt-5.5',
      audioModel: 'default::gpt-4o-mini-tts',
      model: 'default::gpt-image-2',
    });
  });

  it('keeps defaults of other channels and moves the credits ones', () => {
    const base = applyCreditsChannel(
      configWith([openaiChannel, geminiChannel], { textModel: 'a::gpt-5.5', videoModel: 'g::veo-3' }),
      'https://gw.example.com',
      'tok',
      gatewayModels,
    );
    const withCreditsText = { ...base, textModel: 'credits::credit-chat' };
    const next = removeCreditsChannel(withCreditsText);
    expect(next.channels.map((c) => c.id)).toEqual(['a', 'g']);
    expect(next.imageModel).toBe('a::gpt-image-2');
    expect(next.textModel).toBe('a::gpt-5.5');
    expect(next.videoModel).toBe('g::veo-3');
    expect(next.audioModel).toBe('');
    expect(next.model).toBe('a::gpt-image-2');
    expect(next.models).not.toContain('credits::credit-image');
  });

  it('falls back to the first text model for `model` when no image model is left', () => {
    const textOnly = { ...openaiChannel, models: [{ name: 'chat', capability: 'text' as const }] };
    const base = applyCreditsChannel(configWith([textOnly]), 'https://gw.example.com', 'tok', gatewayModels);
    const next = removeCreditsChannel(base);
    expect(next.imageModel).toBe('');
    expect(next.model).toBe('a::chat');
  });
});
