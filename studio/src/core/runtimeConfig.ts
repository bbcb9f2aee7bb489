export interface RuntimeConfig {
  gaId: string;
  baiduId: string;
}

declare global {
  interface Window {
    __RUNTIME_CONFIG__?: Record<string, unknown>;
  }
}

function key(source: Record<string, unknown> | undefined, name: string): string {
  const value = source?.[name];
  return typeof value === 'string' ? value.trim() : '';
}

/** Optional keys of "/config.js"; blank keys count as absent. */
export function readRuntimeConfig(source: Record<string, unknown> | undefined = globalThis.window?.__RUNTIME_CONFIG__): RuntimeConfig {
  return { gaId: key(source, 'ANALYTICS_GA4_ID'), baiduId: key(source, 'ANALYTICS_BAIDU_ID') };
}
