// The page's side of the native bridge. The shell puts this into the top frame before any script
// of the page runs; subframes never get it, and with it the token that marks main-frame calls.
(() => {
  'use strict';
  const channel = window.webkit.messageHandlers.ipc;
  const token = '@VQ_BRIDGE_TOKEN@';
  const handlers = new Map(); // event name -> Map(listener id -> handler)

  // Failures always reach the page as plain text, never as Error objects.
  const failureText = (reason) =>
    reason !== null && typeof reason === 'object' && 'message' in reason ? String(reason.message) : String(reason);

  const invoke = (cmd, args) =>
    new Promise((resolve, reject) => {
      try {
        channel.postMessage({ cmd, args: args === undefined ? {} : args, token }).then((reply) => {
          let answer;
          try {
            answer = JSON.parse(reply);
          } catch (_) {
            reject('malformed reply to ' + cmd);
            return;
          }
          if (answer.ok) resolve(answer.value);
          else reject(String(answer.error));
        }, (reason) => reject(failureText(reason)));
      } catch (reason) {
        reject(failureText(reason));
      }
    });

  const listen = (event, handler) =>
    invoke('plugin:event|listen', { event }).then((id) => {
      if (!handlers.has(event)) handlers.set(event, new Map());
      handlers.get(event).set(id, handler);
      return () => {
        const forEvent = handlers.get(event);
        if (forEvent) forEvent.delete(id);
        return invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => undefined);
      };
    });

  // The shell delivers events here; a call from the page reaches this page's listeners the same way.
  const emit = (event, payload) => {
    const forEvent = handlers.get(event);
    if (forEvent) {
      for (const [id, handler] of [...forEvent]) {
        try {
          handler({ event, id, payload });
        } catch (error) {
          console.error(error);
        }
      }
    }
    return Promise.resolve();
  };

  Object.defineProperty(window, '__VQ_IPC__', {
    value: Object.freeze({ osType: 'linux', invoke, listen, emit }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
