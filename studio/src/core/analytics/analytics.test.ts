// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';

async function freshAnalytics() {
  vi.resetModules();
  return import('./analytics');
}

beforeEach(() => {
  document.head.innerHTML = '';
  delete window.gtag;
  delete window.dataLayer;
  delete window._hmt;
});

describe('analytics', () => {
  it('adds nothing and reports nothing without configured ids', async () => {
    const { startAnalytics, reportPageView } = await freshAnalytics();
    const { readRuntimeConfig } = await import('../runtimeConfig');
    startAnalytics(readRuntimeConfig({ ANALYTICS_GA4_ID: '   ', ANALYTICS_BAIDU_ID: 7 }));
    reportPageView('/canvas?x=1');
    expect(document.querySelectorAll('script')).toHaveLength(0);
    expect(window.dataLayer).toBeUndefined();
    expect(window._hmt).toBeUndefined();
  });

  it('loads both tags once and reports page views to each', async () => {
    const { startAnalytics, reportPageView } = await freshAnalytics();
    startAnalytics({ gaId: 'G-A B', baiduId: 'b&1' });
    startAnalytics({ gaId: 'G-OTHER', baiduId: '' });
    const sources = [...document.querySelectorAll('script')].map((s) => s.src);
    expect(sources).toHaveLength(2);
    expect(sources[0]).toContain('?id=G-A%20B');
    expect(sources[1]).toContain('?b%261');
    expect([...(window.dataLayer as IArguments[])].map((a) => [...a][0])).toEqual(['js', 'config']);
    expect([...(window.dataLayer![1] as IArguments)]).toEqual(['config', 'G-A B', { send_page_view: false }]);

    reportPageView('/assets?tab=1');
    const last = [...(window.dataLayer!.at(-1) as IArguments)];
    expect(last).toEqual(['event', 'page_view', { page_path: '/assets?tab=1', page_location: window.location.href }]);
    expect(window._hmt).toEqual([['_trackPageview', '/assets?tab=1']]);
  });
});
