// The session and the shell's decision, as the core publishes them.
import { useEffect, useState } from "preact/hooks";
import { core, onCoreEvent, type SessionState, type ShellView, type SyncSummary } from "./core";

let current: SessionState | null = null;
const watchers = new Set<(state: SessionState) => void>();
let wired = false;

function wire() {
  if (wired) return;
  wired = true;
  onCoreEvent("session", (state) => {
    current = state;
    watchers.forEach((w) => w(state));
  });
  core.getSessionState().then((state) => {
    if (current === null) {
      current = state;
      watchers.forEach((w) => w(state));
    }
  });
}

export function useSessionState(): SessionState | null {
  wire();
  const [state, setState] = useState<SessionState | null>(current);
  useEffect(() => {
    watchers.add(setState);
    if (current) setState(current);
    return () => void watchers.delete(setState);
  }, []);
  return state;
}

// Re-read whenever the session, the replica or the sync state changes, and every minute so the
// offline grace engages without anyone touching the program.
export function useShellView(session: SessionState | null): ShellView | null {
  const [view, setView] = useState<ShellView | null>(null);
  useEffect(() => {
    let live = true;
    const read = () => core.getShellView().then((v) => live && setView(v));
    read();
    const stops = [onCoreEvent("replica-changed", read), onCoreEvent("sync-state", read)];
    const tick = window.setInterval(read, 60_000);
    return () => {
      live = false;
      stops.forEach((s) => s());
      window.clearInterval(tick);
    };
  }, [session]);
  return view;
}

export function useSyncSummary(): SyncSummary | null {
  const [summary, setSummary] = useState<SyncSummary | null>(null);
  useEffect(() => {
    let live = true;
    const read = () =>
      core
        .loadSyncSummary()
        .then((s) => live && setSummary(s))
        .catch(() => live && setSummary(null));
    read();
    const stops = [onCoreEvent("replica-changed", read), onCoreEvent("sync-state", read)];
    return () => {
      live = false;
      stops.forEach((s) => s());
    };
  }, []);
  return summary;
}

export function useOnline(): boolean {
  const [online, setOnline] = useState(navigator.onLine);
  useEffect(() => {
    const on = () => setOnline(true);
    const off = () => setOnline(false);
    window.addEventListener("online", on);
    window.addEventListener("offline", off);
    return () => {
      window.removeEventListener("online", on);
      window.removeEventListener("offline", off);
    };
  }, []);
  return online;
}

export const PERLU_KONEKSI = "Perlu koneksi internet";
