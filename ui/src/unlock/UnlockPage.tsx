// Placeholder until the unlock page is built.
export function UnlockPage() {
  return <div>UnlockPage</div>;
}
