const SCHEME = 'velquist:';
// Any fixed host serves: only the path and the query of a link are read.
const DUMMY_ORIGIN = 'https://route.invalid/';

/** A route link read as a web address (path = the route path, query = the link's query), or null. */
export function parseRouteUrl(url: URL | string): URL | null {
  const text = url.toString().replace(`${SCHEME}/`, DUMMY_ORIGIN);
  let parsed: URL;
  try {
    parsed = new URL(text);
  } catch {
    return null;
  }
  return /^\/route\/.+/.test(parsed.pathname) ? parsed : null;
}

/**
 * The link `payload` read as a route link whose path contains `routePath`, or null for anything
 * else: text that is no absolute URL, another scheme, a link with two slashes after the colon, or
 * another route.
 */
export function matchRouteLink(payload: string, routePath: string): URL | null {
  let url: URL;
  try {
    url = new URL(payload);
  } catch {
    return null;
  }
  if (url.protocol !== SCHEME) return null;
  const route = parseRouteUrl(url);
  return route && route.pathname.includes(routePath) ? route : null;
}

/** The id a route link carries in its `id` parameter, decoded; null when missing or empty. */
export function routeLinkId(payload: string, routePath: string): string | null {
  return matchRouteLink(payload, routePath)?.searchParams.get('id') || null;
}

export const RoutePath = {
  activateSendingKeyAddress: '/route/activateSendingKeyAddress',
  activateLink: '/route/activateLink',
  emailVerificationSuccess: '/route/emailVerificationSuccess',
} as const;
