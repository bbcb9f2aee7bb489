import { AxiosError, AxiosHeaders, CanceledError } from 'axios';
import { describe, expect, it } from 'vitest';
import { describeRequestError, findErrorMessage } from './requestError';

function httpError(status: number, data: unknown): AxiosError {
  const config = { headers: new AxiosHeaders() };
  return new AxiosError('Request failed', 'ERR_BAD_RESPONSE', config, null, {
    status,
    statusText: '',
    data,
    headers: {},
    config,
  });
}

const html = '<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head><body><h1>Bad Gateway</h1><p>upstream</p></body></html>';

describe('findErrorMessage', () => {
  it.each([
    ['empty', '', ''],
    ['null', null, ''],
    ['plain text', 'quota exceeded', 'quota exceeded'],
    ['JSON text', '{"error":{"message":"bad key"}}', 'bad key'],
    ['JSON text of an empty object', '{}', ''],
    ['msg first', { msg: 'a', message: 'b' }, 'a'],
    ['message', { message: 'b', detail: 'd' }, 'b'],
    ['error text', { error: 'c' }, 'c'],
    ['error object', { error: { message: 'nested', code: 1 } }, 'nested'],
    ['detail', { detail: 'd' }, 'd'],
    ['nested JSON text', { message: '{"detail":"deep"}' }, 'deep'],
    ['nothing usable', { code: 3 }, ''],
    ['HTML page', html, `服务返回了 HTML 错误页面（${html.slice(0, 80)}...）`],
  ])('%s', (_, value, expected) => {
    expect(findErrorMessage(value)).toBe(expected);
  });
});

describe('describeRequestError', () => {
  it.each([
    [401, '', '鉴权失败，请检查 API Key、套餐权限或模型权限'],
    [403, null, '鉴权失败，请检查 API Key、套餐权限或模型权限'],
    [429, '', '请求被限流或额度不足，请稍后重试'],
    [404, '', '接口地址不存在（404），请检查 Base URL 和模型选择'],
    [502, '', '网关错误（502），接口服务暂时不可用，请稍后重试'],
    [503, '', '服务繁忙（503），请稍后重试'],
    [500, '', '请求失败（HTTP 500），请检查 Base URL 和 API Key 是否正确'],
    [401, { error: { message: 'Incorrect API key' } }, 'Incorrect API key'],
    [502, html, `服务返回了 HTML 错误页面（${html.slice(0, 80)}...）`],
  ])('status %d with body %j', (status, body, expected) => {
    expect(describeRequestError(httpError(status, body), 'fallback')).toBe(expected);
  });

  it.each([
    ['a cancelled request', new CanceledError(), '请求已取消'],
    ['an abort', new DOMException('aborted', 'AbortError'), '请求已取消'],
    ['a request without reply', new AxiosError('Network Error', 'ERR_NETWORK'), 'fallback'],
    ['an error with JSON message', new Error('{"message":"inner"}'), 'inner'],
    ['a plain error', new Error('boom'), 'boom'],
    ['nothing at all', undefined, 'fallback'],
  ])('%s', (_, error, expected) => {
    expect(describeRequestError(error, 'fallback')).toBe(expected);
  });
});
