import { useCallback, useLayoutEffect, useRef } from 'react';
import { useLocation, useNavigate } from 'react-router';

export const PendingId = {
  /** The sending id of a share link waiting for the user's confirmation. */
  session: 'sessionId',
  /** The id of an invitation waiting for the user's answer. */
  link: 'linkId',
} as const;
export type PendingId = (typeof PendingId)[keyof typeof PendingId];

/**
 * An id that waits for the user, kept in the page URL's search parameters so it outlives the
 * screens. Setting or removing it keeps the route and the other parameters.
 */
export function usePendingId(name: PendingId) {
  const { search } = useLocation();
  const navigate = useNavigate();
  // The router's own setter starts from the parameters of its last render, so a change made after
  // an await could bring back parameters that another handler has changed meanwhile.
  const latestSearch = useRef(search);
  useLayoutEffect(() => {
    latestSearch.current = search;
  }, [search]);

  const change = useCallback(
    (value: string | null) => {
      const params = new URLSearchParams(latestSearch.current);
      if (value === null) params.delete(name);
      else params.set(name, value);
      latestSearch.current = `?${params}`;
      // A URL with only a query keeps the current path.
      void navigate(latestSearch.current);
    },
    [name, navigate],
  );
  return {
    value: new URLSearchParams(search).get(name),
    set: useCallback((value: string) => change(value), [change]),
    remove: useCallback(() => change(null), [change]),
  };
}
