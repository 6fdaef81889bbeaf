import { describe, expect, it } from 'vitest';
import { parseRouteUrl, routeLinkId } from './routeLink';

describe('parseRouteUrl', () => {
  it.each([
    ['velquist:/route/activateLink?id=X', '/route/activateLink', '?id=X'],
    ['velquist:/route/emailVerificationSuccess', '/route/emailVerificationSuccess', ''],
    // Only the first "velquist:/" is the scheme's; a later one is part of the query.
    ['velquist:/route/a?next=velquist:/route/b', '/route/a', '?next=velquist:/route/b'],
  ])('reads %s as path %s and query %s', (link, path, query) => {
    const url = parseRouteUrl(link)!;
    expect([url.pathname, url.search]).toEqual([path, query]);
  });

  it.each([
    ['two slashes after the colon', 'velquist://route/activateLink?id=X'],
    ['no route after /route/', 'velquist:/route/'],
    ['another path', 'velquist:/share?id=X'],
    ['a route in another case', 'velquist:/Route/activateLink?id=X'],
  ])('refuses %s', (_case, link) => {
    expect(parseRouteUrl(link)).toBeNull();
  });

  it('takes a parsed URL as well as its text', () => {
    expect(parseRouteUrl(new URL('velquist:/route/activateLink?id=X'))?.pathname).toBe('/route/activateLink');
  });
});

describe('routeLinkId', () => {
  const route = '/route/activateSendingKeyAddress';
  it.each([
    ['the id of its route', 'velquist:/route/activateSendingKeyAddress?id=abc', 'abc'],
    ['the id decoded', 'velquist:/route/activateSendingKeyAddress?id=a%20b%2Fc', 'a b/c'],
    ['the first of two ids', 'velquist:/route/activateSendingKeyAddress?id=1&id=2', '1'],
    ['a scheme in capitals', 'VELQUIST:/route/activateSendingKeyAddress?id=abc', 'abc'],
    ['its route anywhere in the path', 'velquist:/route/x/route/activateSendingKeyAddress?id=abc', 'abc'],
    ['nothing from two slashes', 'velquist://route/activateSendingKeyAddress?id=abc', null],
    ['nothing from another scheme', 'https://velquist.example/route/activateSendingKeyAddress?id=abc', null],
    ['nothing from another route', 'velquist:/route/activateLink?id=abc', null],
    ['nothing from a plain file path', '/home/u/a.vqst', null],
    ['nothing from a file URL', 'file:///home/u/a.vqst', null],
    ['nothing without an id', 'velquist:/route/activateSendingKeyAddress', null],
    ['nothing from an empty id', 'velquist:/route/activateSendingKeyAddress?id=', null],
    ['nothing from text', 'not a link', null],
  ])('gives %s', (_case, link, id) => {
    expect(routeLinkId(link, route)).toBe(id);
  });
});
