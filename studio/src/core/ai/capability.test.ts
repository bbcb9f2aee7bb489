import { describe, expect, it } from 'vitest';
import { inferCapability } from './capability';
import { brandMarkFor } from './brands';

describe('inferCapability', () => {
  it.each([
    ['gpt-image-2', 'image'],
    ['my-Image-model', 'image'],
    ['doubao-seedream-4-0', 'image'],
    ['FLUX.1-dev', 'image'],
    ['dall-e-3', 'image'],
    ['wan2.2-t2v', 'video'],
    ['doubao-seedance-1-0-pro', 'video'],
    ['grok-imagine-video', 'video'],
    ['veo-3', 'video'],
    ['gpt-4o-mini-tts', 'audio'],
    ['some-TTS', 'audio'],
    ['music-gen', 'audio'],
    // Video words are tried first, then audio, then image.
    ['sora-audio', 'video'],
    ['image-speech', 'audio'],
    ['gpt-5.5', 'text'],
    ['claude-sonnet', 'text'],
    ['', 'text'],
  ])('%s is %s', (name, capability) => {
    expect(inferCapability(name)).toBe(capability);
  });
});

describe('brandMarkFor', () => {
  it.each([
    ['claude-opus-4', 'claude'],
    ['anthropic/x', 'claude'],
    ['Gemini-2.5-pro', 'gemini'],
    ['google-imagen', 'gemini'],
    ['gpt-image-2', 'openai'],
    ['openai-o3', 'openai'],
    ['grok-4', 'grok'],
    ['deepseek-r1', 'deepseek'],
    ['GLM-4.6', 'glm'],
    ['doubao-seedream', null],
  ])('%s shows %s', (name, mark) => {
    expect(brandMarkFor(name)).toBe(mark);
  });
});
