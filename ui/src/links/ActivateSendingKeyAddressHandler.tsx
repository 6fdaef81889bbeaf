// Placeholder until the share-link handler is built; it shows nothing but its dialog.
export function ActivateSendingKeyAddressHandler() {
  return null;
}
