// The one way the page reaches the host: `invoke(cmd, args)` and `listen(event, …)`. Screens call
// the core through the typed client in core.ts rather than here.
// In the desktop window the host injects `window.__LUMBARA__`; in a browser the page talks to the
// headless host over HTTP, with the token it was opened with (`/#token=…`).

import type { ErrorCategory } from "./core.gen";

type Listener = (payload: unknown) => void;

// A refused command: `message` is the sentence to show, `category` what a screen decides on.
export class CoreError extends Error {
  constructor(
    message: string,
    readonly category: ErrorCategory | null,
  ) {
    super(message);
  }
}

interface InjectedBridge {
  invoke(cmd: string, args: unknown): Promise<unknown>;
  listen(event: string, listener: Listener): () => void;
}

declare global {
  interface Window {
    __LUMBARA__?: InjectedBridge;
  }
}

const TOKEN_KEY = "lumbara.bridge.token";

function httpToken(): string {
  const fromHash = new URLSearchParams(window.location.hash.replace(/^#/, "")).get("token");
  if (fromHash) {
    sessionStorage.setItem(TOKEN_KEY, fromHash);
    history.replaceState(null, "", window.location.pathname + window.location.search);
    return fromHash;
  }
  return sessionStorage.getItem(TOKEN_KEY) ?? "";
}

let eventSource: EventSource | null = null;
const httpListeners = new Map<string, Set<Listener>>();

function httpBridge(): InjectedBridge {
  const token = httpToken();
  return {
    async invoke(cmd, args) {
      const response = await fetch("/ipc", {
        method: "POST",
        headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
        body: JSON.stringify({ cmd, args }),
      });
      if (!response.ok) throw `Jembatan menolak permintaan (${response.status})`;
      const answer = (await response.json()) as { ok: boolean; value?: unknown; error?: string; category?: ErrorCategory };
      if (!answer.ok) throw new CoreError(answer.error ?? "Perintah gagal", answer.category ?? null);
      return answer.value ?? null;
    },
    listen(event, listener) {
      if (!eventSource) {
        eventSource = new EventSource(`/events?token=${encodeURIComponent(token)}`);
        eventSource.onmessage = (message) => {
          const { event: name, payload } = JSON.parse(message.data) as { event: string; payload: unknown };
          httpListeners.get(name)?.forEach((l) => l(payload));
        };
      }
      if (!httpListeners.has(event)) httpListeners.set(event, new Set());
      httpListeners.get(event)!.add(listener);
      return () => httpListeners.get(event)?.delete(listener);
    },
  };
}

let bridge: InjectedBridge | null = null;
function current(): InjectedBridge {
  bridge ??= window.__LUMBARA__ ?? httpBridge();
  return bridge;
}

export function invoke<T = unknown>(cmd: string, args: unknown = {}): Promise<T> {
  return (current().invoke(cmd, args) as Promise<T>).catch((e: unknown) => {
    if (e instanceof CoreError) throw e;
    const category = (e as { category?: ErrorCategory | null } | null)?.category ?? null;
    throw new CoreError(e instanceof Error ? e.message : String(e), category);
  });
}

export function listen(event: string, listener: Listener): () => void {
  return current().listen(event, listener);
}

export const inDesktopWindow = () => window.__LUMBARA__ !== undefined;
