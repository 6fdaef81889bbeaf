// Placeholder until the lock page is built.
export function LockPage() {
  return <div>LockPage</div>;
}
