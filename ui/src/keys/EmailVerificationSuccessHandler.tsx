// Placeholder until the e-mail-verification link handler is built; it shows nothing of its own.
export function EmailVerificationSuccessHandler() {
  return null;
}
