export const Severity = {
  Error: 'error',
  Warning: 'warning',
  Info: 'info',
  Success: 'success',
} as const;
export type Severity = (typeof Severity)[keyof typeof Severity];

export const MessageType = {
  Loading: 'loading',
  Message: 'message',
} as const;
export type MessageType = (typeof MessageType)[keyof typeof MessageType];

/** One entry of the message store. */
export interface Message {
  key: string;
  type: MessageType;
  severity: Severity;
  title: string;
  /** Result messages only. */
  subTitle?: string;
}

export interface MessageStore {
  messages: readonly Message[];
  /** Announces a running operation; its entry shows only if the operation still runs 500 ms later. */
  setLoading(loading: { key: string; title: string }): void;
  /** Adds a result entry that goes by itself after 7,000 ms; without a key it gets a fresh one. */
  setMessage(message: { severity: Severity; title: string; subTitle?: string; key?: string }): void;
  /** Removes every entry with `key` and cancels whatever loading entry still waits. */
  clearMessage(key: string): void;
}
