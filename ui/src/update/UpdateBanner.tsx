// Placeholder until the update banner is built; with no update it shows nothing.
export function UpdateBanner() {
  return null;
}
