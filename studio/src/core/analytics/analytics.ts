import { readRuntimeConfig, type RuntimeConfig } from '../runtimeConfig';

declare global {
  interface Window {
    dataLayer?: unknown[];
    gtag?: (...args: unknown[]) => void;
    _hmt?: unknown[];
  }
}

let active: RuntimeConfig | null = null;

function addScript(src: string): void {
  const script = document.createElement('script');
  script.async = true;
  script.src = src;
  document.head.appendChild(script);
}

/** Loads the configured analytics tags once per page load. */
export function startAnalytics(config: RuntimeConfig = readRuntimeConfig()): void {
  if (active) return;
  active = config;
  try {
    if (config.gaId) {
      window.dataLayer = window.dataLayer || [];
      window.gtag = function gtag() {
        // The tag loader expects the arguments object itself.
        // eslint-disable-next-line prefer-rest-params
        window.dataLayer!.push(arguments);
      };
      addScript(`https://www.googletagmanager.com/gtag/js?id=${encodeURIComponent(config.gaId)}`);
      window.gtag('js', new Date());
      window.gtag('config', config.gaId, { send_page_view: false });
    }
    if (config.baiduId) {
      window._hmt = window._hmt || [];
      addScript(`https://hm.baidu.com/hm.js?${encodeURIComponent(config.baiduId)}`);
    }
  } catch {
    /* analytics never disturbs the page */
  }
}

export function reportPageView(pathWithQuery: string): void {
  if (!active) return;
  try {
    if (active.gaId && window.gtag) {
      window.gtag('event', 'page_view', { page_path: pathWithQuery, page_location: window.location.href });
    }
    if (active.baiduId && window._hmt) window._hmt.push(['_trackPageview', pathWithQuery]);
  } catch {
    /* ignored */
  }
}
