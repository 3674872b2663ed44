// Injected by the shell at document start into its own pages only.
(() => {
  "use strict";
  if (location.origin !== "app://localhost" || window.__NYSK__) return;
  const key = "__NYSK_LAUNCH_KEY__";
  const composited = "__NYSK_COMPOSITED__" === "1";
  const listeners = new Map();

  function labelFromHash() {
    const h = location.hash;
    if (h.startsWith("#/focus-mini")) return "focus";
    if (h.startsWith("#/mini")) return "mini";
    return "main";
  }

  const calls = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.nysk;
  // The web-process extension's file path for attachment bytes, taken off the window for this script alone.
  const files = typeof window.__nyskFiles === "function" ? window.__nyskFiles : null;
  delete window.__nyskFiles;

  // Bytes, and byte answers waiting under a token, travel on the command scheme.
  async function fetchCommand(cmd, headers, body) {
    let response;
    try {
      response = await fetch("ipc://localhost/" + encodeURIComponent(cmd), { method: "POST", headers, body });
    } catch (e) {
      throw "IPC failure: " + (e && e.message ? e.message : String(e));
    }
    const type = response.headers.get("content-type") || "";
    if (!response.ok) throw await response.text();
    if (type.startsWith("application/octet-stream")) return response.arrayBuffer();
    const text = await response.text();
    return text === "" ? null : JSON.parse(text);
  }

  // Attachment bytes go through a file the shell opens and the extension reads or writes.
  function fileCall(cmd, body, headers, bytes) {
    return new Promise((resolve, reject) => files(key, cmd, body, headers, bytes, resolve, reject));
  }

  // JSON commands are script messages of one string: the key, the body, the headers and the name, a line
  // each (JSON text has no raw line breaks; the name takes the rest). The answer is JSON text, "!" and an
  // error, or "#" and a token.
  async function invoke(cmd, args, options) {
    const extra = options && options.headers;
    const isBytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    if (files && (cmd === "attachment_write" ? isBytes : cmd === "attachment_read" && !isBytes)) {
      if (!isBytes) return fileCall(cmd, args === undefined ? "" : JSON.stringify(args) ?? "", Object.assign({}, extra));
      const bytes = args instanceof ArrayBuffer ? args : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      return fileCall(cmd, "", Object.assign({}, extra), bytes);
    }
    if (isBytes) {
      return fetchCommand(cmd, Object.assign({}, extra, { "x-nysk-key": key, "content-type": "application/octet-stream" }), args);
    }
    const body = args === undefined ? "" : JSON.stringify(args) ?? "";
    let answer;
    try {
      answer = await calls.postMessage(key + "\n" + body + "\n" + (extra ? JSON.stringify(extra) : "") + "\n" + cmd);
    } catch (e) {
      throw "IPC failure: " + (e && e.message ? e.message : String(e));
    }
    const mark = answer.charCodeAt(0);
    if (mark === 33 /* ! */) throw answer.slice(1);
    if (mark === 35 /* # */) return fetchCommand(cmd, { "x-nysk-key": key, "x-nysk-reply": answer.slice(1) });
    return answer === "" ? null : JSON.parse(answer);
  }

  function listen(event, handler) {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = { handler };
    set.add(entry);
    return () => set.delete(entry);
  }

  function dispatch(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of Array.from(set)) {
      try {
        entry.handler(payload);
      } catch (e) {
        console.error("[event] listener of " + event + " failed:", e);
      }
    }
  }

  // The main page marks the frame after its first render, past the work that follows its commit;
  // the shell then loads the hidden pages, which share its web process.
  if (labelFromHash() === "main" && typeof PerformanceObserver === "function") {
    const observer = new PerformanceObserver((list) => {
      if (!list.getEntriesByName("nysk:first-render").length) return;
      observer.disconnect();
      invoke("plugin:event|emit", { event: "nysk://main-drawn", payload: null }).catch(() => {});
    });
    observer.observe({ type: "mark" });
  }

  // The shell shows a window that starts visible once its page runs. The page's storage connection
  // is opened first: the web process sets it up through the shell, which must not be waiting on
  // this page's first paint meanwhile.
  try {
    void window.localStorage.length;
  } catch (e) {}
  invoke("plugin:event|emit", { event: "nysk://page-started", payload: labelFromHash() }).catch(() => {});

  Object.defineProperty(window, "__NYSK__", {
    value: Object.freeze({
      get label() {
        return labelFromHash();
      },
      platform: "linux",
      composited,
      invoke,
      listen,
      emit: (event, payload) => invoke("plugin:event|emit", { event, payload: payload === undefined ? null : payload }),
      emitTo: (target, event, payload) =>
        invoke("plugin:event|emit_to", { target, event, payload: payload === undefined ? null : payload }),
      __dispatch: dispatch,
    }),
    configurable: false,
    writable: false,
  });
})();
