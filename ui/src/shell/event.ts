import { failureText, transport, type EventMessage, type UnlistenFn } from './invoke';

export type { EventMessage, UnlistenFn };

/** Subscribes to a native event; the returned function ends the subscription. */
export async function listen<T>(event: string, handler: (message: EventMessage<T>) => void): Promise<UnlistenFn> {
  try {
    return await transport().listen(event, handler as (message: EventMessage) => void);
  } catch (reason) {
    throw failureText(reason);
  }
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  try {
    await transport().emit(event, payload);
  } catch (reason) {
    throw failureText(reason);
  }
}
