import emailAddresses from 'email-addresses';

/** True when the whole text is exactly one mailbox (a display-name form counts; a group does not). */
export function isValidEmail(text: string): boolean {
  const addresses = emailAddresses.parseAddressList({
    input: text,
    rfc6532: true,
    strict: false,
    rejectTLD: false,
    partial: false,
  });
  return addresses !== null && addresses.length === 1 && addresses[0].type === 'mailbox';
}

/** At least 8 UTF-16 code units; the cloud service applies its own rules besides. */
export function isValidPassword(text: string): boolean {
  return text.length >= 8;
}
