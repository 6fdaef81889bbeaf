/**
 * The expiry test of another person's entry: valid while `expiresAt` is null or not yet past
 * (seconds, compared with the fraction of the current second kept). A record without the member
 * at all is treated as expired.
 */
export function isKeyAddressValid(entry: { expiresAt?: unknown }, nowMs = Date.now()): boolean {
  if (!('expiresAt' in entry)) return false;
  const { expiresAt } = entry;
  if (expiresAt === null) return true;
  return typeof expiresAt === 'number' && expiresAt >= nowMs / 1000;
}
