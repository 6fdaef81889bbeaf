import { Suspense, type ReactNode } from 'react';
import { ErrorBoundary } from '../components/ErrorBoundary';
import { BasenameScope } from './basenames';
import { PageErrorBox } from './PageErrorBox';
import { PageProgress } from './PageProgress';

/**
 * Around a page that chooses a file: a progress indicator while a value it shows is fetched, and
 * an error box in its place when building it fails; "リトライ" starts it again with fresh state.
 */
export function FilePageFrame({ errorText, children }: { errorText: string; children: ReactNode }) {
  return (
    <ErrorBoundary fallback={(reset) => <PageErrorBox text={errorText} retry={reset} />}>
      <BasenameScope>
        <Suspense fallback={<PageProgress />}>{children}</Suspense>
      </BasenameScope>
    </ErrorBoundary>
  );
}
