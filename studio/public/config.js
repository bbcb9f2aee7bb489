window.__RUNTIME_CONFIG__ = window.__RUNTIME_CONFIG__ || {};
