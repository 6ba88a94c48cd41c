// Injected into every page before its own scripts: the bridge to the host.
(() => {
  if (window.__LUMBARA__) return;
  const channel = window.webkit.messageHandlers.lumbara;
  const listeners = new Map();
  const send = (cmd, args) => channel.postMessage(JSON.stringify({ cmd, args }));
  Object.defineProperty(window, "__LUMBARA__", {
    value: Object.freeze({
      invoke(cmd, args) {
        return send(cmd, args ?? {}).then((text) => {
          const answer = JSON.parse(text);
          if (answer.ok) return answer.value ?? null;
          throw Object.assign(new Error(answer.error), { category: answer.category ?? null });
        });
      },
      listen(event, listener) {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event).add(listener);
        return () => listeners.get(event)?.delete(listener);
      },
      _emit(event, payload) {
        listeners.get(event)?.forEach((listener) => {
          try {
            listener(payload);
          } catch (e) {
            console.error("[bridge] listener threw", e);
          }
        });
      },
    }),
  });
  document.addEventListener("securitypolicyviolation", (e) => {
    send("__csp", { blockedURI: e.blockedURI, violatedDirective: e.violatedDirective }).catch(() => {});
  });
})();
