export type BrandMark = 'claude' | 'gemini' | 'openai' | 'grok' | 'deepseek' | 'glm' | null;

const RULES: [BrandMark, string[]][] = [
  ['claude', ['claude', 'anthropic']],
  ['gemini', ['gemini', 'google']],
  ['openai', ['gpt', 'openai']],
  ['grok', ['grok']],
  ['deepseek', ['deepseek']],
  ['glm', ['glm']],
];

/** Brand mark for a bare model name; null means the generic model icon. */
export function brandMarkFor(modelName: string): BrandMark {
  const name = (modelName ?? '').toLowerCase();
  for (const [mark, words] of RULES) {
    if (words.some((word) => name.includes(word))) return mark;
  }
  return null;
}

export function brandIconUrl(mark: Exclude<BrandMark, null>): string {
  return `/icons/${mark}.svg`;
}
