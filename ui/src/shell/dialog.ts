import { invoke } from './invoke';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  title?: string;
  defaultPath?: string;
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
  title?: string;
}

export type MessageKind = 'info' | 'warning' | 'error';

export interface MessageDialogOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
  cancelLabel?: string;
}

/** Shows a file chooser; `null` when the user cancels. */
export function open(options?: OpenDialogOptions & { multiple?: false }): Promise<string | null>;
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions): Promise<string | string[] | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke('plugin:dialog|open', { options });
}

/** Shows a save chooser; `null` when the user cancels. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke('plugin:dialog|save', { options });
}

/** Asks with "Ok"/"Cancel"-style buttons; true when the user accepts. */
export function confirm(message: string, options: MessageDialogOptions = {}): Promise<boolean> {
  return invoke('plugin:dialog|confirm', { message, ...options });
}

export function ask(message: string, options: MessageDialogOptions = {}): Promise<boolean> {
  return invoke('plugin:dialog|ask', { message, ...options });
}

export function message(text: string, options: Omit<MessageDialogOptions, 'cancelLabel'> = {}): Promise<void> {
  return invoke('plugin:dialog|message', { message: text, ...options });
}
