import type { ReactNode } from 'react';
import { useUser } from '../user/UserProvider';
import { ErrorBoundary } from '../components/ErrorBoundary';
import { ErrorReload } from './ErrorReload';

function WhenLoaded({ loading, children }: { loading: ReactNode; children: ReactNode }) {
  return useUser().me.state === 'loading' ? loading : children;
}

/**
 * Content that reads the account record: `loading` while it loads, and a reload box once reading
 * it failed. Each block keeps its box until its own reload succeeds.
 */
export function MeBlock({ loading, children }: { loading: ReactNode; children: ReactNode }) {
  return (
    <ErrorBoundary fallback={(reset) => <ErrorReload reset={reset} />}>
      <WhenLoaded loading={loading}>{children}</WhenLoaded>
    </ErrorBoundary>
  );
}
