/** A payload delivered to event listeners. */
export interface EventMessage<T = unknown> {
  event: string;
  payload: T;
}

export type UnlistenFn = () => void;

/** What the native window injects as `window.__VQ_IPC__` before the page runs. */
export interface Transport {
  osType: string;
  invoke(cmd: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (message: EventMessage) => void): Promise<UnlistenFn>;
  emit(event: string, payload?: unknown): Promise<void>;
}

declare global {
  interface Window {
    __VQ_IPC__?: Transport;
  }
}

const NO_BRIDGE = 'the native bridge is not available';

// Used when the page runs outside the program (e.g. in a plain browser): every call fails
// the same way a native failure does, so screens show their usual error paths.
const missingTransport: Transport = {
  osType: 'unknown',
  invoke: () => Promise.reject(NO_BRIDGE),
  listen: () => Promise.reject(NO_BRIDGE),
  emit: () => Promise.reject(NO_BRIDGE),
};

let override: Transport | undefined;

export function transport(): Transport {
  return override ?? window.__VQ_IPC__ ?? missingTransport;
}

/** Replaces the native bridge (tests); `undefined` goes back to the injected one. */
export function setTransport(next: Transport | undefined): void {
  override = next;
}

/** Callers rely on failures being plain text, whatever went wrong on the way. */
export function failureText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

/**
 * Calls a native command: a program command by its name or a plugin command as
 * "plugin:<plugin>|<command>". Rejects with the native side's failure text.
 */
export async function invoke<T>(cmd: string, args?: object): Promise<T> {
  try {
    return (await transport().invoke(cmd, args)) as T;
  } catch (reason) {
    throw failureText(reason);
  }
}
