// Placeholder until the invitation-link handler is built; it shows nothing but its dialog.
export function ActivateLinkHandler() {
  return null;
}
