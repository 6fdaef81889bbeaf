import { listen, type UnlistenFn } from './event';
import { invoke } from './invoke';

export interface Position {
  x: number;
  y: number;
}

export type DragDropEvent =
  | { type: 'enter'; paths: string[]; position: Position }
  | { type: 'over'; position: Position }
  | { type: 'drop'; paths: string[]; position: Position }
  | { type: 'leave' };

/** Brings the program's window to the front. */
export function setFocus(): Promise<void> {
  return invoke('plugin:window|set_focus');
}

/** Follows files being dragged over and dropped onto the window. */
export async function onDragDropEvent(handler: (event: DragDropEvent) => void): Promise<UnlistenFn> {
  const subscriptions = [
    () =>
      listen<{ paths: string[]; position: Position }>('drag-enter', ({ payload }) =>
        handler({ type: 'enter', ...payload }),
      ),
    () => listen<{ position: Position }>('drag-over', ({ payload }) => handler({ type: 'over', ...payload })),
    () =>
      listen<{ paths: string[]; position: Position }>('drag-drop', ({ payload }) =>
        handler({ type: 'drop', ...payload }),
      ),
    () => listen('drag-leave', () => handler({ type: 'leave' })),
  ];
  const unlistens: UnlistenFn[] = [];
  const unlistenAll = () => unlistens.forEach((unlisten) => unlisten());
  try {
    for (const subscribe of subscriptions) unlistens.push(await subscribe());
  } catch (reason) {
    unlistenAll();
    throw reason;
  }
  return unlistenAll;
}
