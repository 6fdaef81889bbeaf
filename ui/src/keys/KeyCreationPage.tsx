// Placeholder until the key-creation screen is built; RootLayout already shows it in its place.
export function KeyCreationPage(_props: { setDetail?: (originalKeyAddressId: string) => void }) {
  return <div>KeyCreationPage</div>;
}
