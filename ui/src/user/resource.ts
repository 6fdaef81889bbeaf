/** A value that arrives later: loading, ready, or failed. Reading a failed one throws the failure. */
export type Resource<T> =
  | { readonly state: 'loading'; read(): never }
  | { readonly state: 'ready'; readonly value: T; read(): T }
  | { readonly state: 'failed'; readonly error: unknown; read(): never };

export function loadingResource<T>(): Resource<T> {
  return {
    state: 'loading',
    read() {
      throw new Error('read before the value arrived');
    },
  };
}

export function readyResource<T>(value: T): Resource<T> {
  return { state: 'ready', value, read: () => value };
}

export function failedResource<T>(error: unknown): Resource<T> {
  return {
    state: 'failed',
    error,
    read() {
      throw error;
    },
  };
}
