import { unauthenticated } from './errors.mjs';

// The Auth emulator signs nothing: its ID tokens are JWTs with alg "none" and an empty signature.
// Their claims are still checked, so a token of another project, an expired token or a hand-made
// token without a user is refused as it would be by the real service.
export function callerFromAuthorization(header, { projectId, nowMs }) {
  const match = /^Bearer\s+(\S+)$/i.exec(header ?? '');
  if (!match) throw unauthenticated('missing ID token');
  const parts = match[1].split('.');
  if (parts.length !== 3 || parts[2] !== '') throw unauthenticated('malformed ID token');
  const tokenHeader = decodeSegment(parts[0]);
  const claims = decodeSegment(parts[1]);
  if (tokenHeader.alg !== 'none') throw unauthenticated('unsupported ID token algorithm');
  if (claims.aud !== projectId) throw unauthenticated('ID token of another project');
  if (claims.iss !== `https://securetoken.google.com/${projectId}`) {
    throw unauthenticated('ID token from another issuer');
  }
  if (typeof claims.exp !== 'number' || claims.exp * 1000 <= nowMs) {
    throw unauthenticated('ID token expired');
  }
  if (typeof claims.user_id !== 'string' || claims.user_id === '' || claims.sub !== claims.user_id) {
    throw unauthenticated('ID token without a user');
  }
  return {
    uid: claims.user_id,
    email: typeof claims.email === 'string' ? claims.email : null,
    emailVerified: claims.email_verified === true,
  };
}

function decodeSegment(segment) {
  let value;
  try {
    value = JSON.parse(Buffer.from(segment, 'base64url').toString('utf8'));
  } catch {
    throw unauthenticated('malformed ID token');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw unauthenticated('malformed ID token');
  }
  return value;
}
